/*
 * Routes message boxes, questions, input boxes and the save dialog through the prompts in force:
 * either real Qt boxes, or a scripted recorder that answers from queues. A message raised through
 * tell while a TickScope lives is queued in g_deferred. Once the outermost scope ends,
 * flushDeferred is posted to the event loop and shows the queued messages one box at a time. Every
 * real box or dialog reasserts the database lock through KeepLock when it closes. ScriptedPrompts
 * installs itself when constructed and restores the Qt prompts when destroyed.
 */
#include "platform/Prompts.h"

#include "platform/DatabaseLock.h"

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <deque>

namespace platform {

namespace {
// Not owned; while it is nullptr, current() falls back to its static QtPrompts.
Prompts* g_installed = nullptr;

// Messages raised inside timer handlers, waiting for the handlers to return.
struct Deferred {
    QString text, title;
    Icon icon;
};
std::deque<Deferred> g_deferred;
// Count of live TickScopes; tell queues instead of showing while it is above zero.
int g_tickDepth = 0;
bool g_flushPosted = false;   // a flush is queued on the event loop
bool g_flushing = false;      // a flush is showing a box (later messages wait their turn)

void flushDeferred();

void postFlush()
{
    // At most one flush is queued at a time. Nothing is posted while a box is being flushed or
    // without an application object; queued messages then wait for showWaitingMessages or the next
    // outermost scope end.
    if (g_flushPosted || g_flushing || g_deferred.empty() || !QCoreApplication::instance()) return;
    g_flushPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &flushDeferred, Qt::QueuedConnection);
}

void flushDeferred()
{
    // Cleared first so that a flush returning early below can be posted again by the next
    // outermost scope end.
    g_flushPosted = false;
    // A flush that comes round inside a pause of a handler waits for that handler's end.
    if (g_tickDepth > 0 || g_flushing) return;
    g_flushing = true;
    struct Done {
        // Resets g_flushing however the loop is left, even if a message call throws, so later
        // postFlush calls are not blocked for good.
        ~Done() { g_flushing = false; }
    } done;
    // A handler may tick inside an open box's event loop and queue more messages; postFlush skips
    // them while g_flushing is set, so this loop picks them up once the box closes.
    while (!g_deferred.empty() && g_tickDepth == 0) {
        // Copied and popped before the box opens, so nothing re-entered during the box can show it
        // a second time.
        const Deferred d = g_deferred.front();
        g_deferred.pop_front();
        Prompts::current().message(d.text, d.title, d.icon);   // ticks go on inside its loop
    }
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    // Icon::None and any value outside the enum give a box without an icon.
    return QMessageBox::NoIcon;
}

QString titleOr(const QString& title) { return title.isEmpty() ? defaultTitle() : title; }

// After a box or dialog has closed, the database keeps its lock whatever the dialog did.
struct KeepLock {
    ~KeepLock() { keepDatabaseLock(); }
};

// Kinds and icons of listed files from their names only. Qt's own provider reads a file's first bytes to
// tell its kind; opening and closing the database that way drops SQLite's locks on it.
class NameOnlyIcons final : public QAbstractFileIconProvider {
public:
    // The base class's generic icons are kept; the overload below chooses Folder or File from
    // isDir alone.
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override { return icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir()) return QStringLiteral("Folder");
        const QString suffix = info.suffix();
        // Example: "data.db" gives "DB File"; a name without a suffix gives "File".
        return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    }
};
} // namespace

QAbstractFileIconProvider& nameOnlyIconProvider()
{
    // Made once on first use and shared by every dialog that is handed it.
    static NameOnlyIcons provider;
    return provider;
}

QString defaultTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Veduvovir") : name;
}

Prompts& Prompts::current()
{
    static QtPrompts qtPrompts;
    return g_installed ? *g_installed : static_cast<Prompts&>(qtPrompts);
}

void Prompts::install(Prompts* p) { g_installed = p; }

void QtPrompts::message(const QString& text, const QString& title, Icon icon)
{
    KeepLock keep;
    QMessageBox box(toQt(icon), titleOr(title), text, QMessageBox::Ok);
    box.exec();
}

Answer QtPrompts::ask(const QString& text, Buttons buttons, const QString& title, Icon icon)
{
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case Buttons::OK: set = QMessageBox::Ok; break;
    case Buttons::OKCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    KeepLock keep;
    QMessageBox box(toQt(icon), titleOr(title), text, set);
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::OK;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    default: break;
    }
    // Escape or closing the window returns a button not handled above. YesNo has no Cancel button,
    // so it maps to No; every other set, OK alone included, maps to Cancel.
    return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

QString QtPrompts::input(const QString& prompt, const QString& title, const QString& initial)
{
    KeepLock keep;
    bool ok = false;
    const QString s = QInputDialog::getText(nullptr, titleOr(title), prompt, QLineEdit::Normal, initial, &ok);
    // Cancel gives a null QString, which callers see as empty.
    return ok ? s : QString();
}

QStringList dialogFilterEntries(const QString& filter)
{
    // Without "|" the filter is taken to be in Qt's form: it is split on ";;" and empty entries
    // are dropped.
    if (!filter.contains(QLatin1Char('|'))) return filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Steps over description/pattern pairs. Example: "CSV|*.csv|All|*.*" gives "CSV (*.csv)" and
    // "All (*.*)". A description that already holds "(" is kept as it is, and a final description
    // with no pattern is kept bare.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i];
        const QString pattern = i + 1 < parts.size() ? parts[i + 1] : QString();
        entries << (description.contains(QLatin1Char('(')) || pattern.isEmpty()
                        ? description
                        : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return entries;
}

QString chooseSaveFile(QWidget* parent, const QString& title, const QStringList& filterEntries,
                       const QString& initialPath, int selectedFilter, bool confirmOverwrite)
{
    KeepLock keep;
    // Qt's own dialog (a desktop's dialog reads files inside the program as well), listing the root folder
    // until the provider is set, so that no listing of the working folder ever tells kinds by content.
    QFileDialog dialog(parent, titleOr(title), QDir::rootPath(), filterEntries.join(QStringLiteral(";;")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    dialog.setIconProvider(&nameOnlyIconProvider());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QFileInfo initial(initialPath);
    // The folder of initialPath is used only when the path contains "/"; a bare name such as
    // "out.csv" opens in the working folder.
    dialog.setDirectory(initialPath.contains(QLatin1Char('/')) ? initial.absolutePath() : QDir::currentPath());
    if (!initial.fileName().isEmpty()) dialog.selectFile(initial.fileName());
    // An index out of range leaves the dialog's own default filter selected.
    if (selectedFilter >= 0 && selectedFilter < filterEntries.size())
        dialog.selectNameFilter(filterEntries[selectedFilter]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString QtPrompts::saveFileName(const QString& title, const QString& filter, const QString& initialName,
                                int selectedFilter)
{
    return chooseSaveFile(nullptr, title, dialogFilterEntries(filter), initialName, selectedFilter);
}

ScriptedPrompts::ScriptedPrompts() { Prompts::install(this); }
ScriptedPrompts::~ScriptedPrompts() { Prompts::install(nullptr); }

void ScriptedPrompts::holdOpen()
{
    if (!whileOpen) return;
    // Copied by value, because whileOpen may record further prompts and the push_back can
    // reallocate shown.
    const Shown s = shown.back();
    ++open;
    // Close decrements open however whileOpen ends, so open counts only the boxes still inside
    // whileOpen.
    struct Close {
        int& n;
        ~Close() { --n; }
    } close{open};
    whileOpen(s);
}

void ScriptedPrompts::message(const QString& text, const QString& title, Icon icon)
{
    shown.push_back({Kind::Message, text, titleOr(title), Buttons::OK, icon, {}});
    holdOpen();
}

Answer ScriptedPrompts::ask(const QString& text, Buttons buttons, const QString& title, Icon icon)
{
    shown.push_back({Kind::Ask, text, titleOr(title), buttons, icon, {}});
    holdOpen();
    // Queued answers are taken in order, one per question. With the queue empty, the default is
    // Yes, Retry or OK, depending on the buttons.
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    default: return Answer::OK;
    }
}

QString ScriptedPrompts::input(const QString& prompt, const QString& title, const QString& initial)
{
    // Neither input nor saveFileName calls holdOpen, so whileOpen sees only messages and
    // questions.
    shown.push_back({Kind::Input, prompt, titleOr(title), Buttons::OKCancel, Icon::None, initial});
    if (inputs.empty()) return {};
    const QString s = inputs.front();
    inputs.pop_front();
    return s;
}

QString ScriptedPrompts::saveFileName(const QString& title, const QString& filter, const QString& initialName,
                                      int selectedFilter)
{
    shown.push_back(
        {Kind::SaveFile, title, titleOr(title), Buttons::OKCancel, Icon::None, initialName, filter, selectedFilter});
    if (files.empty()) return {};
    const QString s = files.front();
    files.pop_front();
    return s;
}

QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const auto& s : shown) out << s.text;
    return out;
}

void tell(const QString& text, const QString& title, Icon icon)
{
    // Outside any TickScope the message goes to the prompts at once. Inside one, it waits in
    // g_deferred until the outermost scope ends.
    if (g_tickDepth == 0) {
        Prompts::current().message(text, title, icon);
        return;
    }
    g_deferred.push_back({text, title, icon});
}

void showWaitingMessages()
{
    // While a handler is on the stack this does nothing; that scope's end posts the flush instead.
    if (g_tickDepth == 0) flushDeferred();
}

TickScope::TickScope() { ++g_tickDepth; }

TickScope::~TickScope()
{
    // Only the end of the outermost scope posts a flush; nested scopes only lower the count.
    if (--g_tickDepth == 0) postFlush();
}

bool TickScope::active() { return g_tickDepth > 0; }

int pendingMessages() { return int(g_deferred.size()); }

} // namespace platform
