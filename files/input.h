// Opening inputs that may not be regular files.
//
// A FIFO without a writer blocks open(2) until one comes, and an endless device (/dev/zero) never ends a
// read. The programs read only regular files: input_open_regular refuses the others without blocking.
// The tools also take pipes (`<(cat run.spr)`): input_open reads one that is not a regular file once,
// up to a cap, into memory of its own, so the readers behind it can seek and measure it like a file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// A stream for reading `path` when it is a regular file or a directory (whose reads then fail as they
// always did); null otherwise, errno set: ENXIO for a FIFO, socket or device, which is never waited for.
[[nodiscard]] FILE* input_open_regular(const char* path);

// The most read from an input that is not a regular file.
constexpr uint64_t INPUT_STREAM_CAP = 64ull << 20;

struct Input {
    std::string path;     // as given, for messages
    std::string name;     // what a reader opens: the file itself, reached through our descriptor
    int fd = -1;          // ours until the Input ends
    bool directory = false;
    uint64_t size = 0;    // of the regular file, or what came through the stream
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input();
};

// Opens path once. A regular file or directory is reached through the descriptor; anything else is read
// to its end (at most INPUT_STREAM_CAP bytes) into memory. false with a one-line message in error when it
// cannot be opened or read, or does not end within the cap.
[[nodiscard]] bool input_open(Input& in, const std::string& path, std::string& error);
// `text` with every mention of in.name replaced by in.path: for the messages of readers that were given
// in.name.
std::string input_said(const Input& in, std::string text);
