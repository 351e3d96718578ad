// The product XML reader on documents of any bytes: parsing, walking the element tree by every lookup,
// copying the reader, and writing what was read with the product writer and reading it back.
// Coverage: xml/TarnXml.cpp bases/Xml.cpp bases/Text.cpp
#include "FuzzTarget.h"

#include <tarn/TarnXml.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Tarn::XmlReader;

// Attribute names looked up on every element (the reader offers lookup by name only).
const wchar_t* const kAttributes[] = {L"id", L"name", L"version", L"a", L"b"};
// Caps that keep one input's work linear in its size.
constexpr size_t kMaxElements = 20000;
constexpr size_t kMaxNamedLookups = 64;

struct Entry {
    size_t depth;
    std::wstring name;
    std::wstring text;
    std::vector<std::pair<const wchar_t*, std::wstring>> attributes;
    bool operator==(const Entry&) const = default;
};

// Checks the named lookups against the unnamed ones: the first child (or next sibling) of a name is
// the first one of that name in document order.
void CheckNamedLookups(XmlReader& reader, XmlReader::Element* parent) {
    std::vector<std::pair<std::wstring, XmlReader::Element*>> seen;
    size_t n = 0;
    for (XmlReader::Element* e = reader.ChildElement(parent, nullptr); e && n < kMaxNamedLookups;
         e = reader.NextElement(e, nullptr), ++n) {
        std::wstring name;
        TARN_FUZZ_CHECK(reader.GetElement(e, name));
        bool earlier = false;
        for (auto& [other, element] : seen) {
            if (other != name) continue;
            // The next sibling of that name after the earlier one is this one.
            TARN_FUZZ_CHECK(reader.NextElement(element, name.c_str()) == e);
            element = e;
            earlier = true;
            break;
        }
        if (!earlier) {
            TARN_FUZZ_CHECK(reader.ChildElement(parent, name.c_str()) == e);
            seen.emplace_back(name, e);
        }
    }
}

// The subtree of root in document order; root's own siblings are not part of it.
std::vector<Entry> Walk(XmlReader& reader, XmlReader::Element* root) {
    std::vector<Entry> entries;
    std::vector<XmlReader::Element*> path;
    const auto visit = [&](XmlReader::Element* e) {
        path.push_back(e);
        Entry entry{path.size() - 1, {}, {}, {}};
        TARN_FUZZ_CHECK(reader.GetElement(e, entry.name));
        TARN_FUZZ_CHECK(reader.GetText(e, entry.text));
        for (const wchar_t* a : kAttributes) {
            std::wstring value;
            if (reader.GetAttribute(e, a, value)) entry.attributes.emplace_back(a, std::move(value));
        }
        if (entries.size() < kMaxNamedLookups) CheckNamedLookups(reader, e);
        entries.push_back(std::move(entry));
    };
    if (root == nullptr) return entries;
    visit(root);
    while (entries.size() < kMaxElements) {
        if (XmlReader::Element* child = reader.ChildElement(path.back(), nullptr)) {
            visit(child);
            continue;
        }
        // Up to the nearest element of the subtree that has a next sibling.
        XmlReader::Element* next = nullptr;
        while (path.size() > 1 && (next = reader.NextElement(path.back(), nullptr)) == nullptr) path.pop_back();
        if (path.size() <= 1) break;
        path.pop_back();
        visit(next);
    }
    return entries;
}

// Writes the entries with the product writer. False when the writer refuses a name, value or text it
// cannot write well-formed (the reader is more lenient than the writer).
bool Write(const std::vector<Entry>& entries, std::string& document) {
    Tarn::TarnXmlWriter writer;
    if (!writer.BeginDocument()) return false;
    size_t open = 0;
    for (const Entry& e : entries) {
        for (; open > e.depth; --open) TARN_FUZZ_CHECK(writer.EndElement());
        if (!writer.BeginElement(e.name)) return false;
        ++open;
        for (const auto& [name, value] : e.attributes)
            if (!writer.WriteAttribute(name, value)) return false;
        if (!e.text.empty() && !writer.WriteText(e.text)) return false;
    }
    TARN_FUZZ_CHECK(writer.EndDocument());
    document = writer.GetDocument();
    return true;
}

// Entries as they read back after writing. The writer keeps a carriage return in text as it is, and
// reading turns it into a line feed; text of white space only is not kept by the reader.
std::vector<Entry> AsWritten(std::vector<Entry> entries) {
    for (Entry& e : entries) {
        std::wstring text;
        for (size_t i = 0; i < e.text.size(); ++i) {
            if (e.text[i] != L'\r') {
                text += e.text[i];
            } else if (i + 1 == e.text.size() || e.text[i + 1] != L'\n') {
                text += L'\n';
            }
        }
        if (text.find_first_not_of(L" \t\n") == std::wstring::npos) text.clear();
        e.text = std::move(text);
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Tarn::TarnXmlReader reader;
    if (!reader.Parse(bytes)) {
        TARN_FUZZ_CHECK(reader.GetRootElement() == nullptr);
        TARN_FUZZ_CHECK(reader.XmlReader::GetRootElement() == nullptr);
        return 0;
    }
    // The whole document through the base reader, the product's part through the product reader.
    XmlReader::Element* top = reader.XmlReader::GetRootElement();
    TARN_FUZZ_CHECK(top != nullptr);
    const std::vector<Entry> all = Walk(reader, top);
    XmlReader::Element* root = reader.GetRootElement();
    if (all[0].name != L"Tarn") {
        TARN_FUZZ_CHECK(root == nullptr);
        return 0;
    }
    TARN_FUZZ_CHECK(root == reader.ChildElement(top, nullptr));
    if (root == nullptr) return 0;
    const std::vector<Entry> product = Walk(reader, root);

    // A copy, and a reader assigned another, hold the same document in elements of their own.
    Tarn::TarnXmlReader copy(reader);
    XmlReader::Element* copyRoot = copy.GetRootElement();
    TARN_FUZZ_CHECK(copyRoot != nullptr && copyRoot != root);
    TARN_FUZZ_CHECK(Walk(copy, copyRoot) == product);
    Tarn::TarnXmlReader assigned;
    TARN_FUZZ_CHECK(assigned.Parse("<Tarn><old/></Tarn>"));
    assigned = copy;
    TARN_FUZZ_CHECK(Walk(assigned, assigned.GetRootElement()) == product);

    // What was read, written by the product writer, reads back the same.
    std::string written;
    if (!Write(product, written)) return 0;
    Tarn::TarnXmlReader again;
    TARN_FUZZ_CHECK(again.Parse(written));
    TARN_FUZZ_CHECK(Walk(again, again.GetRootElement()) == AsWritten(product));
    return 0;
}

void TarnFuzz::MakeSeeds(std::vector<Seed>& seeds) {
    // A product document as the product writer makes it.
    Tarn::TarnXmlWriter writer;
    writer.BeginDocument();
    writer.BeginElement(L"Settings");
    writer.WriteAttribute(L"version", L"2");
    writer.BeginElement(L"Camera");
    writer.WriteAttribute(L"id", L"{E4069A28-BB6E-4776-AF24-163DC7802B7F}");
    writer.WriteAttribute(L"name", L"Gate <north> & \"yard\"");
    writer.WriteText(L"Entr\u00e9e \u6771");
    writer.EndElement();
    writer.BeginElement(L"Camera");
    writer.WriteAttribute(L"id", L"2");
    writer.EndElement();
    writer.EndDocument();
    seeds.push_back({"written.xml", writer.GetDocument()});
}
