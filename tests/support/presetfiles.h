#pragma once

// The editor's files as a test outside the editor reads them: the preset document and the setlist as they
// lie on disk, and what changed in a preset document between two readings. Needs nlohmann_json.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace PresetFiles {

inline QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 128 entries of a setlist file, in position order; empty when it does not parse.
inline QList<QString> setlist(const QString& path)
{
    const nlohmann::json document = nlohmann::json::parse(read(path).toStdString(), nullptr, false);
    QList<QString> entries;
    if (!document.is_object() || !document.contains("SetListRoot") || !document["SetListRoot"].is_array())
        return entries;
    for (const nlohmann::json& entry : document["SetListRoot"])
        entries << (entry.is_string() ? QString::fromStdString(entry.get<std::string>()) : QString());
    return entries;
}

namespace detail {

// Every value that is not an object, by its path of keys joined with '/', in its JSON text: "1.0" and "1"
// differ there, as they do for the editor, which reads the first as a double.
inline void flatten(const nlohmann::json& node, const QString& path, QMap<QString, QString>& leaves)
{
    if (!node.is_object()) {
        leaves.insert(path, QString::fromStdString(node.dump()));
        return;
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        flatten(it.value(), path.isEmpty() ? key : path + QLatin1Char('/') + key, leaves);
    }
}

} // namespace detail

// The document with the scene of slot `from` stored as slot `to` under `name` (its own name when empty), in
// place of the slot `replaced` (none when empty), as the editor's save does it; returns the new text.
inline QByteArray withSceneStored(const QByteArray& document, const QString& from, const QString& to,
                                  const QString& name = {}, const QString& replaced = {})
{
    nlohmann::json json = nlohmann::json::parse(document.toStdString(), nullptr, false);
    if (json.is_discarded())
        return {};
    nlohmann::json& scenes = json["pattrstorage"]["slots"];
    nlohmann::json scene = scenes[from.toStdString()];
    if (!name.isEmpty())
        scene["name"] = nlohmann::json::array({name.toStdString()});
    if (!replaced.isEmpty())
        scenes.erase(replaced.toStdString());
    scenes[to.toStdString()] = scene;
    return QByteArray::fromStdString(json.dump());
}

// What differs between two texts of a preset document, one line per value, in path order:
// "<path>: <before> -> <after>", with "(none)" for a value that one side lacks. Formatting does not count.
inline QStringList changes(const QByteArray& before, const QByteArray& after)
{
    const nlohmann::json a = nlohmann::json::parse(before.toStdString(), nullptr, false);
    const nlohmann::json b = nlohmann::json::parse(after.toStdString(), nullptr, false);
    if (a.is_discarded() || b.is_discarded())
        return {QStringLiteral("(a text that does not parse)")};
    QMap<QString, QString> was;
    QMap<QString, QString> is;
    detail::flatten(a, QString(), was);
    detail::flatten(b, QString(), is);
    QMap<QString, QString> paths = was;
    paths.insert(is);
    QStringList lines;
    const QString none = QStringLiteral("(none)");
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        const QString from = was.value(it.key(), none);
        const QString to = is.value(it.key(), none);
        if (from != to)
            lines << QStringLiteral("%1: %2 -> %3").arg(it.key(), from, to);
    }
    return lines;
}

} // namespace PresetFiles
