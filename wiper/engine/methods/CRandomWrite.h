#pragma once
// Random data, m_nRandomPasses times (the user's choice, 1 to 9). The nominal pass count stays 2.

#include "wiper/engine/methods/CWipeMethod.h"

class CRandomWrite : public CWipeMethod {
public:
    CRandomWrite();

    int GetRandomPasses() const { return m_nRandomPasses; }
    void SetRandomPasses(int passes) { m_nRandomPasses = passes; }

protected:
    bool WritePasses(PassSequence& passes) override;
    int ShownPassTotal() const override { return m_nRandomPasses; }

private:
    std::int32_t m_nRandomPasses = 1;
};
