#pragma once
// Numbers typed into dialog edit fields, read the two ways the dialogs read them.

#include <optional>
#include <string_view>

// As the integer data exchange reads a field: an optionally signed decimal number with
// blanks (space, tab) around it. nullopt for anything else, empty text included, and
// for a number outside the int range.
std::optional<int> ParseDialogInt(std::string_view text);

// As an unsigned read of a field: decimal digits with blanks around them. Anything
// else, a minus sign included, and a number beyond 32 bits, reads as 0.
unsigned ReadDialogUnsigned(std::string_view text);

// The unsigned reading of a field when it lies within min..max (0 <= min <= max);
// nullopt otherwise.
std::optional<int> ReadDialogUnsignedIn(std::string_view text, int min, int max);
