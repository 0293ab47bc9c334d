#pragma once
// The main window driven as the benchmarks need it: started and shown, a test opened and further tests
// overlaid through their dialogs (driven, not timed).
#include "BenchPaint.h"
#include "platform/ShowModal.h"
#include "review/frmMain.h"
#include "review/frmOpenTest.h"
#include "review/frmOverlapTest.h"

#include <QLineEdit>
#include <QTableView>

namespace bench {

// The window's start-up and show, until its result grid has been painted once.
inline void startShown(frmMain& w)
{
    w.Form_Load();
    w.show();
    PaintWatch shown;
    shown.watch(w.MSFlexGrid1->viewport());
    shown.arm();
    shown.waitMs(10000);
}

// Opens the test through the open dialog; true when it is the opened test then.
inline bool openTest(frmMain& w, const QString& name)
{
    platform::setModalHandler([name](QDialog& d) {
        if (auto* dlg = qobject_cast<frmOpenTest*>(&d)) {
            dlg->txtSeqName->setText(name);
            dlg->cmdOk_Click();
        }
        return 0;
    });
    w.cmdOpen_Click();
    platform::setModalHandler({});
    return w.CurrentTestName == name;
}

// Adds each test to the overlay through its dialog.
inline void overlayTests(frmMain& w, const QStringList& names)
{
    for (const QString& name : names) {
        platform::setModalHandler([name](QDialog& d) {
            if (auto* over = qobject_cast<frmOverlapTest*>(&d)) {
                over->txtSeqName->setText(name);
                over->cmdOk_Click();
            }
            return 0;
        });
        w.cmdOverlap_Click();
    }
    platform::setModalHandler({});
}

} // namespace bench
