#ifndef MODELTESTUTIL_H
#define MODELTESTUTIL_H

#include "jsonreader.h"
#include "treebuilder.h"
#include "treeitem.h"

#include <QStringList>
#include <QTest>

#include <memory>

// Collects every log line while alive; tests check the lines they care about.
class LogCapture
{
public:
    LogCapture()
    {
        current() = this;
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& msg) { current()->lines.append(msg); });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    bool contains(const QString& line) const { return lines.contains(line); }
    int count(const QString& line) const { return static_cast<int>(lines.count(line)); }

    QStringList lines;

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    QtMessageHandler previous = nullptr;
};

// A root holding the parsed text, as the document reader builds it, with flat keys split.
inline std::unique_ptr<TreeItem> treeFromJson(const QByteArray& text)
{
    const JsonReader::Result parsed = JsonReader::parse(text);
    if (!parsed.ok)
        qFatal("test fixture does not parse: %s", qPrintable(parsed.errorText));
    auto root = std::make_unique<TreeItem>(QVariant(QVariantList{QStringLiteral("root1")}), nullptr);
    TreeBuilder::build(parsed.value, root.get());
    root->splitSharedPrefixChildren();
    return root;
}

#endif // MODELTESTUTIL_H
