# cmake -DNAME=... -DTEMPLATE=page.html -DSCRIPT=NAME-single.js -DOUT=NAME-single.html -P street_web_single.cmake
# Puts the script into the page. "</script" inside it would end the element early; "<\/" means the same
# inside the script's strings, and the script has it nowhere else.
file(READ ${TEMPLATE} page)
file(READ ${SCRIPT} script)
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "@STREET_PAGE_NAME@" "${NAME}" page "${page}")
string(REPLACE "@STREET_PAGE_SCRIPT@" "<script>\n${script}\n</script>" page "${page}")
file(WRITE ${OUT}.partial "${page}")
file(RENAME ${OUT}.partial ${OUT})
