#pragma once
// The method chosen for the current run only: written by the method dialog, read by the engines
// when a wipe starts with no method of its own. The application object is one of these.
//
// Threads: GUI thread (the engines read it in StartDelete and StartWipeFreeSpace, before their
// workers start).
struct SessionMethod {
    // True once the method dialog closed with its default box unchecked.
    bool m_bSessionMethod = false;
    // The method index chosen for this run (valid while m_bSessionMethod is true).
    int m_nSessionMethod = 0;
    // The Random Write pass count chosen for this run.
    int m_nSessionPasses = 0;
};
