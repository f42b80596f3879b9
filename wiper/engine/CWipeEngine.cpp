#include "wiper/engine/CWipeEngine.h"

#include "wiper/engine/WipeMethodTable.h"

CWipeEngine::CWipeEngine(platform::Profile& profile, const SessionMethod& session)
    : m_profile(profile),
      m_session(session),
      m_arrMethods(CreateWipeMethods()),
      m_nDefaultMethod(LoadDefaultMethod(profile)) {}

CWipeEngine::~CWipeEngine() = default;

int CWipeEngine::GetMethodCount() const {
    return static_cast<int>(m_arrMethods.size());
}

QString CWipeEngine::GetMethodName(int index) const {
    if (index < 0 || index >= GetMethodCount())
        index = m_nDefaultMethod;
    return m_arrMethods[static_cast<std::size_t>(index)]->GetName();
}

int CWipeEngine::GetDefaultMethod() const {
    return m_nDefaultMethod;
}

bool CWipeEngine::SetDefaultMethod(int index) {
    if (index < 0 || index >= GetMethodCount())
        return false;
    m_nDefaultMethod = index;
    return StoreDefaultMethod(m_profile, index);
}

void CWipeEngine::SetRandomPasses(int n) {
    m_nRandomPasses = n;
}

bool CWipeEngine::StartDelete(const QStringList&, int) {
    return false;
}
