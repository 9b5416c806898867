#pragma once

#include <cstdint>

// The shape of the text cursor: what a theme chooses, what a program asks for
// with DECSCUSR, and what the terminal widget draws. Themes and settings keep
// it as text ("block", "underline", "bar", see TerminalTheme), never as a
// number, so the order here may change without touching stored data.
enum class CursorStyle : uint8_t { block, underline, bar };
