#pragma once

// The C0 controls that the engine's input stages look for, and how libvterm
// treats the bytes in the middle of an escape sequence.
namespace vt::control {

inline constexpr unsigned char bel = 0x07;
inline constexpr unsigned char can = 0x18; // cancels a sequence in progress, does nothing else
inline constexpr unsigned char sub = 0x1A;
inline constexpr unsigned char esc = 0x1B;

// libvterm executes C0 controls (and ignores NUL and DEL) in the middle of an
// escape sequence without ending it: "ESC CR \" is still ST.
constexpr bool executedInside(unsigned char b)
{
    return (b < 0x20 && b != esc && b != can && b != sub) || b == 0x7F;
}

// After ESC, libvterm also waits through intermediates and bytes it does not
// handle: "ESC ( [" starts a control sequence.
constexpr bool keptInEscape(unsigned char b)
{
    return executedInside(b) || (b >= 0x20 && b <= 0x2F) || b >= 0x80;
}

} // namespace vt::control
