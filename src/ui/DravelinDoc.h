#pragma once
// The frame's document: always empty, never modified and never saved.

class CDravelinDoc {
public:
    bool IsModified() const { return false; }
};
