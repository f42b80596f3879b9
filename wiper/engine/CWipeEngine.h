#pragma once
// The deletion engine: the fourteen methods, the default method, and the wipe of a list of
// files and folders on a worker thread of its own.
//
// Threads: GUI thread, except where an operation says otherwise.
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/desktop/Profile.h"
#include "wiper/engine/CWipeMethod.h"
#include "wiper/engine/SessionMethod.h"

class WipeEngineHost;

class CWipeEngine {
public:
    // Reads the default method from the profile; both are borrowed and must outlive the engine.
    CWipeEngine(platform::Profile& profile, const SessionMethod& session);
    virtual ~CWipeEngine();
    CWipeEngine(const CWipeEngine&) = delete;
    CWipeEngine& operator=(const CWipeEngine&) = delete;

    int GetMethodCount() const;
    // The name of the method at the index; any other index gives the default method's name.
    QString GetMethodName(int index) const;
    int GetDefaultMethod() const;
    // False, and nothing changes, for an index outside the table.
    bool SetDefaultMethod(int index);
    void SetRandomPasses(int n);
    // The methods in index order.
    const std::vector<std::unique_ptr<CWipeMethod>>& Methods() const { return m_arrMethods; }

    // The windows the engine reports to; not owned; none = nothing is shown.
    void SetHost(WipeEngineHost* host) { m_pHost = host; }
    // Wipes the paths (copied) with the method at the index, or -1 for the choice of this run or
    // else the default; true when the worker started.
    bool StartDelete(const QStringList& paths, int method);

protected:
    platform::Profile& m_profile;
    const SessionMethod& m_session;
    std::vector<std::unique_ptr<CWipeMethod>> m_arrMethods;
    int m_nDefaultMethod = 2;
    int m_nRandomPasses = 0;
    WipeEngineHost* m_pHost = nullptr;
};
