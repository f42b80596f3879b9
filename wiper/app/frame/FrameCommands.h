#pragma once
// Connects the commands of the browser windows to the main frame: every menu entry, toolbar
// button and key of a command reaches the active browser window's handler, and a command is
// enabled as that window decides (the commands that start a wipe are greyed while one runs).
// GUI thread.

class CDorvaneApp;
class CMainFrame;

void RegisterBrowserCommands(CMainFrame& frame, CDorvaneApp& app);
