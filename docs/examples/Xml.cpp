// The product's XML documents.
#include <tarn/TarnXml.h>

#include <string>

#include "Check.h"

int main() {
    //! [write]
    Tarn::TarnXmlWriter writer;              // in memory; Open(path) writes a file instead
    writer.BeginDocument();                  // utf-8, and the Tarn root
    writer.BeginElement(L"Camera");
    writer.WriteAttribute(L"name", L"Gate & yard");  // escaped as needed
    writer.EndElement();
    writer.EndDocument();
    const std::string text = writer.GetDocument();
    //! [write]

    //! [read]
    Tarn::TarnXmlReader reader;
    std::wstring name;
    if (reader.Parse(text)) {
        Tarn::XmlReader::Element* camera = reader.GetRootElement();  // the element inside Tarn
        reader.GetAttribute(camera, L"name", name);                 // L"Gate & yard"
    }
    //! [read]
    EXAMPLE_CHECK(text.find("<Tarn>") != std::string::npos && text.find("&amp;") != std::string::npos);
    EXAMPLE_CHECK(name == L"Gate & yard");
    return 0;
}
