#include <tarn/TarnXml.h>

namespace Tarn {

namespace {

constexpr wchar_t kRootName[] = L"Tarn";

}  // namespace

// Every call into the base classes below is qualified: the base's own implementation, never a virtual
// dispatch back into these classes.

TarnXmlReader::TarnXmlReader() = default;
TarnXmlReader::TarnXmlReader(const TarnXmlReader& other) : XmlReader(other) {}

TarnXmlReader& TarnXmlReader::operator=(const TarnXmlReader& other) {
    XmlReader::operator=(other);
    return *this;
}

TarnXmlReader::~TarnXmlReader() = default;

XmlReader::Element* TarnXmlReader::GetRootElement() {
    Element* root = XmlReader::GetRootElement();
    if (root == nullptr) return nullptr;
    std::wstring name;
    if (!XmlReader::GetElement(root, name) || name != kRootName) return nullptr;
    return XmlReader::ChildElement(root, nullptr);
}

TarnXmlWriter::TarnXmlWriter() : encoding_("utf-8"), documentOpen_(0), rootOpen_(0) {}

TarnXmlWriter::TarnXmlWriter(const TarnXmlWriter& other)
    : XmlWriter(other), encoding_(other.encoding_), documentOpen_(other.documentOpen_),
      rootOpen_(other.rootOpen_) {}

TarnXmlWriter& TarnXmlWriter::operator=(const TarnXmlWriter& other) {
    XmlWriter::operator=(other);
    encoding_ = other.encoding_;
    documentOpen_ = other.documentOpen_;
    rootOpen_ = other.rootOpen_;
    return *this;
}

TarnXmlWriter::~TarnXmlWriter() = default;

int TarnXmlWriter::BeginDocument() {
    // A second call while a document is open must not forget it: that document could never be finished.
    if (documentOpen_) return 0;
    documentOpen_ = XmlWriter::BeginDocument(encoding_);
    if (!documentOpen_) return 0;
    rootOpen_ = XmlWriter::BeginElement(kRootName);
    return rootOpen_ ? 1 : 0;
}

int TarnXmlWriter::EndDocument() {
    if (rootOpen_) XmlWriter::EndElement();
    if (documentOpen_) XmlWriter::EndDocument();
    documentOpen_ = 0;
    rootOpen_ = 0;
    return 1;
}

void TarnXmlWriter::Close() {
    XmlWriter::Close();
    documentOpen_ = 0;
    rootOpen_ = 0;
}

}  // namespace Tarn
