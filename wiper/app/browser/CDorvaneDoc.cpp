/*
 * Holds the browser window's path and title. Only SetPath emits pathChanged, so SetTitle and
 * OnNewDocument change the path without a relisting.
 */
#include "wiper/app/browser/CDorvaneDoc.h"

#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

void CDorvaneDoc::SetPath(const QString& path) {
    m_strPath = path;
    Q_EMIT pathChanged(m_strPath);
}

void CDorvaneDoc::SetTitle(const QString& text) {
    m_strPath = text;
    m_strTitle = skarvel::LoadResString(skarvel::res::IDS_MAIN_CAPTION);
}

bool CDorvaneDoc::OnNewDocument(const CFolderTreeDlg* folderTree) {
    SetTitle(folderTree != nullptr ? folderTree->GetSelectedPath() : QString());
    return true;
}
