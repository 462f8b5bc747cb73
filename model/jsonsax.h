#ifndef JSONSAX_H
#define JSONSAX_H

#include "jsonreader.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>

// The one way the editor reads JSON: nlohmann's SAX parser runs over the text and hands its events to a
// JsonSax, which turns scalars into QVariants of the types the preset tree works with (see JsonReader),
// refuses nesting deeper than JsonReader::maxDepth and keeps the parser's error. The variant reader and
// the tree reader derive from it and only build what they are handed.
class JsonSax : public nlohmann::json_sax<nlohmann::json>
{
public:
    // Runs the parser over the whole text; false, with the line and text of the error in error, when the
    // text is no JSON or nests too deep.
    bool parse(const QByteArray& text, JsonReader::Result& error);

    bool null() final { return value(QVariant()); }
    bool boolean(bool v) final { return value(QVariant(v)); }
    bool number_integer(number_integer_t v) final
    {
        // The parser hands integers written with a minus sign here; "-0" arrives as 0 and is not negative.
        return v < 0 ? value(QVariant(static_cast<qlonglong>(v)))
                     : value(QVariant(static_cast<qulonglong>(v)));
    }
    bool number_unsigned(number_unsigned_t v) final { return value(QVariant(static_cast<qulonglong>(v))); }
    // Any number written with a fraction or an exponent, and an integer too long for 64 bits.
    bool number_float(number_float_t v, const string_t&) final { return value(QVariant(v)); }
    bool string(string_t& v) final { return value(QVariant(text(v))); }
    bool binary(binary_t&) final { return false; } // JSON text has none
    bool start_object(std::size_t) final { return enter() && open(true); }
    bool key(string_t& k) final { return member(text(k)); }
    bool end_object() final { return leave(); }
    bool start_array(std::size_t) final { return enter() && open(false); }
    bool end_array() final { return leave(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) final;

protected:
    // A scalar, in place in the open container (or the whole document).
    virtual bool value(QVariant&& v) = 0;
    // An object or array begins; its content follows up to close().
    virtual bool open(bool object) = 0;
    // The key of the next member of the open object.
    virtual bool member(const QString& key) = 0;
    virtual bool close() = 0;
    // Each distinct text of the document (key or string value), once, when it is first read.
    virtual void firstSeen(const QString&) {}

private:
    bool enter()
    {
        tooDeep = ++depth > JsonReader::maxDepth;
        return !tooDeep;
    }
    bool leave()
    {
        --depth;
        return close();
    }

    // A document repeats a few hundred keys and menu entries thousands of times: each text is converted
    // once and then shared.
    const QString& text(const std::string& s)
    {
        auto it = texts.find(s);
        if (it == texts.end()) {
            it = texts.emplace(s, QString::fromStdString(s)).first;
            firstSeen(it->second);
        }
        return it->second;
    }

    int depth = 0;
    bool tooDeep = false;
    std::size_t errorPosition = 0;
    QString errorText;
    std::unordered_map<std::string, QString> texts;
};

#endif // JSONSAX_H
