#include <tarn/Xml.h>

#include <tarn/File.h>
#include <tarn/Text.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>
#include <vector>

namespace Tarn {

// Element pointers are pugixml's node handles.
class XmlReader::Element {};

namespace {

// The pointer refers into the document's own memory, so it is valid only until the reader parses
// again, is assigned to or is destroyed.
XmlReader::Element* ToElement(pugi::xml_node node) {
    return node ? reinterpret_cast<XmlReader::Element*>(node.internal_object()) : nullptr;
}

pugi::xml_node ToNode(XmlReader::Element* element) {
    return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(element));
}

bool NameMatches(pugi::xml_node node, const wchar_t* name) {
    // A null name matches every element.
    return name == nullptr || Utf8ToWide(node.name()) == name;
}

// Default parsing: predefined and numeric character references only; a document type declaration
// is skipped, so no entity is ever expanded and nothing outside the document is read.
constexpr unsigned int kParseOptions = pugi::parse_default;

// Well-formedness rules the parser leaves to its user: one root element, and no attribute twice
// on one element.
bool IsWellFormed(pugi::xml_document& document) {
    int roots = 0;
    // The parser accepts several top-level elements, so they are counted here; other top-level
    // nodes do not matter.
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) ++roots;
    if (roots != 1) return false;
    struct Checker : pugi::xml_tree_walker {
        bool ok = true;
        // Points at names owned by the document. The vector is reused from node to node to save
        // allocations.
        std::vector<const char*> names;
        // Sorted, so that an element with many attributes costs n log n, not n squared.
        bool for_each(pugi::xml_node& node) override {
            names.clear();
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) names.push_back(a.name());
            const auto less = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
            std::sort(names.begin(), names.end(), less);
            // After sorting, equal names are neighbours, so comparing each with the one before
            // finds every duplicate.
            for (size_t i = 1; i < names.size(); ++i)
                if (std::strcmp(names[i - 1], names[i]) == 0) return ok = false;
            return true;
        }
    } checker;
    // Returning false from for_each ends the walk early; the verdict is read from ok.
    document.traverse(checker);
    return checker.ok;
}

// A character reference names a character XML allows.
bool IsXmlChar(unsigned long c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Every '&' in a raw (unescaped) value starts a predefined entity or a character reference; no other
// entity can be declared, since document type declarations are skipped.
bool ReferencesAreValid(const char* text) {
    // The semicolon is part of each entry, so "&amp" without it is refused.
    static const char* const kPredefined[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
    for (const char* p = std::strchr(text, '&'); p != nullptr; p = std::strchr(p, '&')) {
        ++p;
        if (*p == '#') {
            const bool hex = p[1] == 'x';
            const char* digits = p + (hex ? 2 : 1);
            char* end = nullptr;
            const unsigned long c = std::strtoul(digits, &end, hex ? 16 : 10);
            // strtoul would take a leading sign or space, so these are refused, as are a missing
            // digit or semicolon and more than 8 characters. "&#x41;" passes with c = 0x41, while
            // "&#0;" fails because XML does not allow that character.
            if (end == digits || *end != ';' || *digits == '+' || *digits == '-' || *digits == ' ' ||
                !IsXmlChar(c) || end - digits > 8)
                return false;
            p = end + 1;
            continue;
        }
        bool known = false;
        for (const char* name : kPredefined)
            if (std::strncmp(p, name, std::strlen(name)) == 0) known = true;
        if (!known) return false;
    }
    return true;
}

// The unit of a UTF-16 or UTF-32 document at p, by its byte order.
unsigned long Unit(const unsigned char* p, size_t size, bool bigEndian) {
    unsigned long v = 0;
    for (size_t k = 0; k < size; ++k) v = (v << 8) | p[bigEndian ? k : size - 1 - k];
    return v;
}

// No raw character of the document is one that XML forbids (a control character other than tab,
// line feed and carriage return, a surrogate, U+FFFE, U+FFFF, anything past U+10FFFF), in the
// encoding the parser read it in. In UTF-8, bytes that form no sequence are left to the lenient
// reading (each is kept as a byte); a sequence that encodes a forbidden code point is refused.
bool HoldsOnlyXmlChars(const std::string& document, pugi::xml_encoding encoding) {
    const auto* s = reinterpret_cast<const unsigned char*>(document.data());
    const size_t n = document.size();
    switch (encoding) {
        case pugi::encoding_utf8:
            for (size_t i = 0; i < n;) {
                const unsigned char c = s[i];
                size_t len = 0;
                unsigned long cp = 0, min = 0;
                if (c < 0x80) {
                    if (!IsXmlChar(c)) return false;
                    ++i;
                    continue;
                }
                if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
                else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
                else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
                bool sequence = len != 0 && i + len <= n;
                for (size_t k = 1; sequence && k < len; ++k) {
                    sequence = (s[i + k] & 0xC0) == 0x80;
                    cp = (cp << 6) | (s[i + k] & 0x3F);
                }
                if (sequence && cp >= min) {
                    if (!IsXmlChar(cp)) return false;
                    i += len;
                } else {
                    ++i;
                }
            }
            return true;
        case pugi::encoding_latin1:
            for (size_t i = 0; i < n; ++i)
                if (!IsXmlChar(s[i])) return false;
            return true;
        case pugi::encoding_utf16_le:
        case pugi::encoding_utf16_be: {
            const bool big = encoding == pugi::encoding_utf16_be;
            for (size_t i = 0; i + 2 <= n; i += 2) {
                const unsigned long u = Unit(s + i, 2, big);
                if (u >= 0xD800 && u < 0xDC00 && i + 4 <= n) {
                    const unsigned long low = Unit(s + i + 2, 2, big);
                    if (low >= 0xDC00 && low < 0xE000) {
                        i += 2;
                        continue;
                    }
                }
                if (!IsXmlChar(u)) return false;
            }
            return true;
        }
        case pugi::encoding_utf32_le:
        case pugi::encoding_utf32_be:
            for (size_t i = 0; i + 4 <= n; i += 4)
                if (!IsXmlChar(Unit(s + i, 4, encoding == pugi::encoding_utf32_be))) return false;
            return true;
        default:
            return true;
    }
}

bool DocumentReferencesAreValid(const char* data, size_t size) {
    // Parses the input a second time with escapes left alone. In the normal tree valid references
    // are already replaced, so a literal "&" could no longer be told from a bad reference.
    pugi::xml_document raw;
    if (!raw.load_buffer(data, size, kParseOptions & ~pugi::parse_escapes, pugi::encoding_auto)) return false;
    struct Checker : pugi::xml_tree_walker {
        bool ok = true;
        bool for_each(pugi::xml_node& node) override {
            // CDATA sections are not checked, as "&" is an ordinary character there.
            if (node.type() == pugi::node_pcdata && !ReferencesAreValid(node.value())) return ok = false;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                if (!ReferencesAreValid(a.value())) return ok = false;
            return true;
        }
    } checker;
    raw.traverse(checker);
    return checker.ok;
}

}  // namespace

struct XmlReader::Impl {
    pugi::xml_document document;
    // Set only after every check in Parse has passed; GetRootElement returns null until then.
    bool loaded = false;
};

XmlReader::XmlReader() : impl_(std::make_unique<Impl>()) {}

XmlReader::XmlReader(const XmlReader& other) : impl_(std::make_unique<Impl>()) { *this = other; }

XmlReader& XmlReader::operator=(const XmlReader& other) {
    if (this != &other) {
        // Copies the whole tree. Element pointers taken from the other reader still refer to that
        // reader's tree, not to this one.
        impl_->document.reset(other.impl_->document);
        impl_->loaded = other.impl_->loaded;
    }
    return *this;
}

XmlReader::~XmlReader() = default;

int XmlReader::Parse(const std::string& document) {
    impl_->document.reset();
    impl_->loaded = false;
    const pugi::xml_parse_result result =
        impl_->document.load_buffer(document.data(), document.size(), kParseOptions, pugi::encoding_auto);
    if (!result || !impl_->document.document_element() || !HoldsOnlyXmlChars(document, result.encoding) ||
        !IsWellFormed(impl_->document) || !DocumentReferencesAreValid(document.data(), document.size())) {
        impl_->document.reset();
        return 0;
    }
    impl_->loaded = true;
    return 1;
}

int XmlReader::Open(const std::wstring& path) {
    impl_->document.reset();
    impl_->loaded = false;
    std::string text;
    if (!FileIo::ReadRegularFile(path, MaxDocumentSize, text)) return 0;
    return Parse(text);
}

XmlReader::Element* XmlReader::GetRootElement() {
    return impl_->loaded ? ToElement(impl_->document.document_element()) : nullptr;
}

int XmlReader::GetElement(Element* element, std::wstring& name) {
    if (element == nullptr) return 0;
    name = Utf8ToWide(ToNode(element).name());
    return 1;
}

XmlReader::Element* XmlReader::ChildElement(Element* parent, const wchar_t* name) {
    if (parent == nullptr) return nullptr;
    // Looks at direct children only, skipping text and other nodes.
    for (pugi::xml_node n = ToNode(parent).first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && NameMatches(n, name)) return ToElement(n);
    return nullptr;
}

XmlReader::Element* XmlReader::NextElement(Element* element, const wchar_t* name) {
    if (element == nullptr) return nullptr;
    // Starts after the given element, so ChildElement followed by repeated NextElement calls with
    // the same name visits the matching children in document order.
    for (pugi::xml_node n = ToNode(element).next_sibling(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && NameMatches(n, name)) return ToElement(n);
    return nullptr;
}

int XmlReader::GetAttribute(Element* element, const wchar_t* name, std::wstring& value) {
    if (element == nullptr || name == nullptr) return 0;
    const pugi::xml_attribute a = ToNode(element).attribute(WideToUtf8(name).c_str());
    // A missing attribute leaves value unchanged, while an empty one succeeds with an empty
    // string.
    if (!a) return 0;
    value = Utf8ToWide(a.value());
    return 1;
}

int XmlReader::GetText(Element* element, std::wstring& text) {
    if (element == nullptr) return 0;
    std::string all;
    // Joins the element's own text and CDATA pieces and leaves out text inside child elements:
    // <a>x<b>y</b>z</a> gives "xz". An element without text succeeds with an empty string.
    for (pugi::xml_node n = ToNode(element).first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) all += n.value();
    text = Utf8ToWide(all);
    return 1;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The code point at text[i], a surrogate pair read as one where wchar_t has 16 bits; advances i.
unsigned long NextCodePoint(const std::wstring& text, size_t& i) {
    // A negative wchar_t becomes a value past U+10FFFF, which every caller refuses.
    // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
    unsigned long c = static_cast<unsigned long>(text[i++]);
    if constexpr (sizeof(wchar_t) == 2) {
        c &= 0xFFFF;
        if (c >= 0xD800 && c < 0xDC00 && i < text.size()) {
            const unsigned long low = static_cast<unsigned long>(text[i]) & 0xFFFF;
            if (low >= 0xDC00 && low < 0xE000) {
                ++i;
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
        }
    }
    return c;
}

// What the writer can put in a document: a character XML allows, or one of the library's kept raw
// bytes (U+DC80 to U+DCFF, written back as the byte they stand for).
bool IsWritable(unsigned long c) { return IsXmlChar(c) || (c >= 0xDC80 && c <= 0xDCFF); }

bool IsNameStart(unsigned long c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L':' || c >= 0xC0;
}

// Kept raw bytes next to each other must not spell a character the reader refuses.
bool ReadsBack(const std::wstring& text) { return HoldsOnlyXmlChars(WideToUtf8(text), pugi::encoding_utf8); }

bool IsValidName(const std::wstring& name) {
    for (size_t i = 0; i < name.size();) {
        const bool first = i == 0;
        const unsigned long c = NextCodePoint(name, i);
        if (!IsWritable(c)) return false;
        if (!IsNameStart(c) && (first || !((c >= L'0' && c <= L'9') || c == L'-' || c == L'.'))) return false;
    }
    return !name.empty() && ReadsBack(name);
}

// Characters XML 1.0 allows in content; anything else cannot be written in a well-formed document.
bool IsValidText(const std::wstring& text) {
    for (size_t i = 0; i < text.size();)
        if (!IsWritable(NextCodePoint(text, i))) return false;
    return ReadsBack(text);
}

}  // namespace

struct XmlWriter::Impl {
    pugi::xml_document document;
    std::vector<pugi::xml_node> open;  // innermost last
    bool begun = false;
    bool finished = false;
    std::wstring path;
    bool hasPath = false;
};

XmlWriter::XmlWriter() : impl_(std::make_unique<Impl>()) {}

XmlWriter::XmlWriter(const XmlWriter& other) : impl_(std::make_unique<Impl>()) { *this = other; }

XmlWriter& XmlWriter::operator=(const XmlWriter& other) {
    if (this == &other) return *this;
    impl_->document.reset(other.impl_->document);
    impl_->open.clear();
    // Re-find the open elements in the copy by their positions.
    for (const pugi::xml_node& node : other.impl_->open) {
        // The other writer's handles point into its own tree, so each is turned into child
        // positions from the element up to the document. The third child of a root that follows
        // the declaration gives 2, 1.
        std::vector<size_t> path;
        for (pugi::xml_node n = node; n.parent(); n = n.parent()) {
            size_t index = 0;
            for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling()) ++index;
            path.push_back(index);
        }
        pugi::xml_node n = impl_->document;
        // Read backwards, the positions lead from the document down to the same element in the
        // copy.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            n = n.first_child();
            for (size_t k = 0; k < *it; ++k) n = n.next_sibling();
        }
        impl_->open.push_back(n);
    }
    impl_->begun = other.impl_->begun;
    impl_->finished = other.impl_->finished;
    impl_->path = other.impl_->path;
    impl_->hasPath = other.impl_->hasPath;
    return *this;
}

XmlWriter::~XmlWriter() = default;

int XmlWriter::Open(const std::wstring& path) {
    // Prepared and discarded: proves that the path can be written without touching what is there.
    // A device or FIFO is not opened here (a FIFO would wait for its reader); EndDocument writes into it.
    OutputFile probe;
    FileError why = FileError::None;
    if (!probe.Create(path, OutputFile::CreateNew, &why) &&
        (why != FileError::Exists || (FileSys::IsExistFile(path) && !probe.Create(path, OutputFile::Replace))))
        return 0;
    probe.Discard();
    impl_->path = path;
    impl_->hasPath = true;
    return 1;
}

int XmlWriter::BeginDocument(const std::string& encoding) {
    // Still set after EndDocument, so a further document needs Close first.
    if (impl_->begun) return 0;
    std::string lower;
    for (char c : encoding) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The tree is saved as UTF-8 whatever the caller asks, so no other encoding may be declared.
    // Case does not matter, and the declaration keeps the caller's spelling.
    if (lower != "utf-8" && lower != "utf8") return 0;
    impl_->document.reset();
    impl_->open.clear();
    pugi::xml_node decl = impl_->document.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = encoding.c_str();
    impl_->begun = true;
    impl_->finished = false;
    return 1;
}

int XmlWriter::EndDocument() {
    if (!impl_->begun || impl_->finished) return 0;
    impl_->open.clear();
    impl_->finished = true;
    if (!impl_->hasPath) return 1;
    // The file appears only when complete (see OutputFile).
    const std::string text = GetDocument();
    OutputFile out;
    return out.Create(impl_->path, OutputFile::Replace) && out.Write(text.data(), text.size()) && out.Commit() ? 1 : 0;
}

void XmlWriter::Close() {
    // Drops the document without writing it; only EndDocument writes to the target.
    impl_->document.reset();
    impl_->open.clear();
    impl_->begun = false;
    impl_->finished = false;
    impl_->hasPath = false;
    impl_->path.clear();
}

int XmlWriter::BeginElement(const std::wstring& name) {
    if (!impl_->begun || impl_->finished || !IsValidName(name)) return 0;
    // With nothing open, the element goes directly under the document, which the next line allows
    // only while there is no root.
    pugi::xml_node parent = impl_->open.empty() ? pugi::xml_node(impl_->document) : impl_->open.back();
    if (impl_->open.empty() && impl_->document.document_element()) return 0;  // one root element only
    pugi::xml_node node = parent.append_child(WideToUtf8(name).c_str());
    if (!node) return 0;
    impl_->open.push_back(node);
    return 1;
}

int XmlWriter::EndElement() {
    if (impl_->open.empty()) return 0;
    // Removes only the handle; the element stays in the tree.
    impl_->open.pop_back();
    return 1;
}

int XmlWriter::WriteAttribute(const std::wstring& name, const std::wstring& value) {
    if (impl_->open.empty() || !IsValidName(name) || !IsValidText(value)) return 0;
    pugi::xml_node node = impl_->open.back();
    const std::string n = WideToUtf8(name);
    // The element is a tree node until saved, so an attribute may be added even after text or
    // children.
    if (node.attribute(n.c_str())) return 0;  // an attribute appears once
    node.append_attribute(n.c_str()) = WideToUtf8(value).c_str();
    return 1;
}

int XmlWriter::WriteText(const std::wstring& text) {
    if (impl_->open.empty() || !IsValidText(text)) return 0;
    // The text is stored as given; characters such as "<" are escaped when the tree is saved.
    return impl_->open.back().append_child(pugi::node_pcdata).set_value(WideToUtf8(text).c_str()) ? 1 : 0;
}

std::string XmlWriter::GetDocument() const {
    std::ostringstream out;
    // The declaration is part of the document once begun; nothing is written before that.
    impl_->document.save(out, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

}  // namespace Tarn
