#pragma once
// What a player tells the playback bar that started it. Both calls come from the
// player's thread: they only post to the user-interface thread and never wait.

class IPlayOwner {
public:
    virtual ~IPlayOwner() = default;
    // A frame of the screen was drawn: refresh the position slider's range, position and text.
    virtual void OnPlayPosition(int screen) = 0;
    // Playback of the screen has ended and the screen is idle: clear its caption,
    // refresh the position display and set the buttons.
    virtual void OnPlayEnded(int screen) = 0;
};
