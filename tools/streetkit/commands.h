// The subcommands of streetkit. Each takes the arguments after its own name
// (argv[0] is the subcommand's name) and returns the exit status.
#pragma once

int cmd_assets(int argc, char** argv);   // assets DIR
int cmd_record(int argc, char** argv);   // record PROGRAM [options] --out FILE
int cmd_png2pak(int argc, char** argv);
int cmd_pak2png(int argc, char** argv);
int cmd_spr2png(int argc, char** argv);
int cmd_png2spr(int argc, char** argv);
int cmd_spr(int argc, char** argv);      // spr info IN.spr
int cmd_shadow(int argc, char** argv);
int cmd_trans(int argc, char** argv);
int cmd_lib(int argc, char** argv);      // lib pack|list|extract
