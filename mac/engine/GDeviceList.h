#pragma once
// The list of media the program can scan or erase. Created empty by the application
// controller; device discovery fills it.

class GDeviceList {
public:
    GDeviceList() = default;
    GDeviceList(const GDeviceList&) = delete;
    GDeviceList& operator=(const GDeviceList&) = delete;
};
