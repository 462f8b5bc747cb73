#include "uxform.h"

#include "formloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QUiLoader>

namespace {

// The resource files of the forms being loaded right now, outermost first. Loading happens inside the
// setter of uiForm, which the form loader calls while it builds the enclosing form, so this is the
// chain of nested loads on the GUI thread.
QStringList& loadChain()
{
    static QStringList chain;
    return chain;
}

// One form loader per nesting depth, kept for the whole run: a loader scans the plug-in folders and
// learns the custom widgets on first use, which costs more than most small forms. A loader is busy while
// its form's nested forms load, so each depth has its own.
QUiLoader& loaderAtDepth(int depth)
{
    // Owned by the application, so that they go before the plug-ins they hold are unloaded.
    static QList<QPointer<QUiLoader>> loaders;
    while (loaders.size() <= depth)
        loaders.append(nullptr);
    if (!loaders[depth])
        loaders[depth] = makeFormLoader(QCoreApplication::instance()).release();
    return *loaders[depth];
}

} // namespace

UxForm::UxForm(QWidget* parent) : UxToolsCommon(parent)
{
    connectResizeCmd(parent, this);
}

void UxForm::uiFormWrite(const QUrl& url)
{
    m_uiForm = url;
    loadForm();
}

void UxForm::paintEvent(QPaintEvent*)
{
    // No look of its own: only the adopted widgets draw.
}

void UxForm::loadForm()
{
    const QString text = m_uiForm.toString();
    const int at = text.indexOf(QLatin1String(":/"));
    if (at < 0)
        return;
    // Only embedded resources can be reached: everything after ":/" is a path below the resource root.
    const QString fileName = QLatin1Char(':') + text.mid(at + 2);

    // A form that nests itself, directly or through others, would load without end.
    QStringList& chain = loadChain();
    if (chain.contains(fileName)) {
        qCritical("UxForm %s: %s nests itself; not loaded", qPrintable(objectName()), qPrintable(fileName));
        return;
    }
    if (chain.size() >= maxNestingDepth) {
        qCritical("UxForm %s: forms nested deeper than %d; %s not loaded", qPrintable(objectName()),
                  maxNestingDepth, qPrintable(fileName));
        return;
    }

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;

    QUiLoader& loader = loaderAtDepth(int(chain.size()));
    chain.append(fileName);
    QWidget* root = loader.load(&file, this);
    chain.removeLast();
    if (!root)
        return;

    // The new form replaces what an earlier write of uiForm brought in.
    for (const QPointer<QWidget>& old : std::as_const(m_adopted))
        delete old.data();
    m_adopted.clear();

    const QObjectList children = root->children();
    QRect bounds;
    for (QObject* child : children) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w)
            continue;
        bounds = bounds.isNull() ? w->geometry() : bounds.united(w->geometry());
        w->setParent(this);
        connectResizeCmd(this, w);
        m_adopted.append(w);
    }
    for (const QPointer<QWidget>& w : std::as_const(m_adopted)) {
        w->move(w->pos() - bounds.topLeft());
        w->show();
    }
    resize(bounds.width(), bounds.height());
    delete root;
}
