#pragma once
// The application controller: checks the system at start, owns the long-lived objects (device
// list, options, window controllers) and is the hub through which every window reaches the
// options, the device list, the chosen device and the scan type. Main thread only.

#include "platform/devices/BlockCatalogue.h"

#include <QString>
#include <cstdint>
#include <memory>

class ActionController;
namespace mac {
class GDeviceList;
class GStorageDevice;
}  // namespace mac
class InfoController;
class MainController;
class MainMenu;
class OptionsController;
class SplashController;
class WipeController;

class KEPController {
public:
    // What the main menu makes: the controller with its menu and the format-help window.
    // splash: the splash of this run, nullptr in safe mode. roots: where the block devices of
    // the machine are read (tests pass a made-up tree).
    explicit KEPController(SplashController* splash, platform::CatalogueRoots roots = {});
    ~KEPController();
    KEPController(const KEPController&) = delete;
    KEPController& operator=(const KEPController&) = delete;

    // The start-up checks and the creation of the long-lived objects; ends with the start
    // window shown.
    void awakeFromNib();
    // Whether start-up went as far as the start window (the program can be used).
    bool ready() const { return actionWindow != nullptr; }

    void showOptions();
    void showActionWindow();
    // The program's help: the format help page in the desktop's web browser.
    void showHelp();
    void showFormatHelp();
    // The scan window for the current device, then the scan.
    void startScan();
    // The erase window for the current device, then the erase (after its confirmation).
    void startWipe();

    std::int32_t getScanType() const { return scanType; }
    void setScanType(std::int32_t type) { scanType = type; }
    OptionsController* getOptionsController() const { return optionsWindow.get(); }
    mac::GDeviceList* getDeviceList() const { return devList.get(); }
    void setCurrDevice(std::shared_ptr<mac::GStorageDevice> device);
    mac::GStorageDevice* getCurrDevice() const { return currDev.get(); }
    // The same device, kept alive by the caller as long as it needs it.
    std::shared_ptr<mac::GStorageDevice> sharedCurrDevice() const { return currDev; }

    // Where the block devices of the machine are read.
    const platform::CatalogueRoots& catalogueRoots() const { return roots_; }

    ActionController* getActionController() const { return actionWindow.get(); }
    WipeController* getWipeController() const { return wipeWindow.get(); }
    MainController* getMainController() const { return mainWindow.get(); }
    InfoController* getInfoController() const { return myInfoWindow.get(); }

    // Answers to the application.
    bool applicationShouldTerminate();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

private:
    void closeSplash();

    std::unique_ptr<MainMenu> oMenu;  // until the start window takes it
    std::unique_ptr<mac::GDeviceList> devList;
    std::shared_ptr<mac::GStorageDevice> currDev;
    std::unique_ptr<OptionsController> optionsWindow;
    std::unique_ptr<ActionController> actionWindow;
    std::unique_ptr<WipeController> wipeWindow;
    std::unique_ptr<InfoController> myInfoWindow;
    std::unique_ptr<MainController> mainWindow;
    std::int32_t scanType = 0;

    SplashController* splashWindow;
    platform::CatalogueRoots roots_;
};
