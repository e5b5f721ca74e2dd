#pragma once
// The main window's pointer value. Long operations show the hourglass (BusyPointer); the list's removing
// actions test for it, and the mouse-over rule never replaces it.

namespace tessarine {

enum PointerValue : int { DefaultPointer = 0, BusyPointer = 11, CustomPointer = 99 };

class WindowPointer {
public:
    virtual ~WindowPointer() = default;
    virtual int mousePointer() const = 0;
    virtual void setMousePointer(int value) = 0;
    bool isBusy() const { return mousePointer() == BusyPointer; }
};

} // namespace tessarine
