#pragma once

// While a FreedMemoryWipe lives, in any thread, memory the whole process gives
// back to the allocator is zeroed first: `free` wipes the block, and `realloc`
// never hands back part of one (a block that must grow is copied to a new one
// and the old one wiped and freed; a smaller size keeps the block where it
// is). For the short window in which code the program does not
// own (Qt's HTTP stack, the TLS layer) copies a secret into buffers of its own
// and frees them: once the window closes, no freed block holds the secret.
//
// The process's `free` and `realloc` are ours (FreedMemoryWipe.cpp): a program
// that uses this class links that object, and its definitions stand for every
// library of the process. Outside a window they cost one relaxed load and a
// branch. Under the sanitizers, which bring their own allocator, there is no
// wiping: isAvailable() says so.
//
// Scopes count: the window closes when the last one ends. A scope that must
// outlive the function that opens it is held by a std::unique_ptr.
class FreedMemoryWipe
{
public:
    FreedMemoryWipe();
    ~FreedMemoryWipe();

    FreedMemoryWipe(const FreedMemoryWipe&) = delete;
    FreedMemoryWipe& operator=(const FreedMemoryWipe&) = delete;

    // Whether this build wipes at all (not under a sanitizer).
    static bool isAvailable();
    // Whether some scope is open now, in any thread.
    static bool isActive();
};
