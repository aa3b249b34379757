#include "ui/model/CameraList.h"

#include "metadata/ImiResults.h"
#include "metadata/XmlFile.h"
#include "platform/CNumbers.h"
#include "platform/Settings.h"

#include <cerrno>
#include <cmath>
#include <optional>
#include <string>

using namespace ZEVUza;

std::string CameraName(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

int CEflList::Find(const std::string& maker, const std::string& model) const
{
    const std::string wantedMaker = CameraName(maker);
    const std::string wantedModel = CameraName(model);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (CameraName(items[i].maker) == wantedMaker && CameraName(items[i].model) == wantedModel) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CEflList::Add(const std::string& maker, const std::string& model, double factor)
{
    items.push_back(CEflItem{maker, model, factor});
}

HRESULT CEflList::SaveCameraFactors(const std::string& path) const
{
    TiXmlDocument document;
    InitXmlDocument(document);
    auto* root = new TiXmlElement("efls");
    document.LinkEndChild(root);
    for (const CEflItem& item : items) {
        auto* element = new TiXmlElement("eflitem");
        root->LinkEndChild(element);
        AppendTextElement(*element, "maker", item.maker);
        AppendTextElement(*element, "model", item.model);
        AppendTextElement(*element, "factor", CNumbers::FormatFixed(item.factor, 6));
    }
    HRESULT hr = S_OK;
    if (!SaveXmlFile(document, path, &hr) && SUCCEEDED(hr)) {
        hr = E_FAIL;
    }
    return hr;
}

namespace {

// The factor a text holds, read as "%lf" does (leading blanks, the longest
// number at the start); 0.0 for anything that is not a finite number of at
// least 0, so that no negative or non-finite factor reaches the 35-mm
// computation.
double ReadFactor(const char* text)
{
    double value = 0.0;
    if (!CNumbers::ParseDouble(text, value) || !std::isfinite(value) || value < 0.0) {
        return 0.0;
    }
    return value;
}

} // namespace

HRESULT CEflList::LoadCameraFactors(const std::string& path)
{
    // 1. Forget the items; the last maker and model stay.
    items.clear();

    // 2. Read and parse the file.
    TiXmlDocument document;
    const HRESULT read = ReadXmlDocument(document, path);
    if (FAILED(read)) {
        return read == HResultFromErrno(ENOENT) ? E_SETTINGS_NOT_FOUND : read;
    }

    // 3. Below the first element, whatever its name: the first "eflitem" and
    // every element after it.
    const TiXmlElement* root = document.FirstChildElement();
    for (const TiXmlElement* element = root->FirstChildElement("eflitem"); element != nullptr;
         element = element->NextSiblingElement()) {
        // 4. The item's fields; a later child of the same name wins.
        CEflItem item;
        for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            const std::optional<std::string> text = XmlElementText(child);
            if (!text.has_value()) {
                continue;
            }
            if (child->ValueStr() == "maker") {
                item.maker = *text;
            } else if (child->ValueStr() == "model") {
                item.model = *text;
            } else if (child->ValueStr() == "factor") {
                item.factor = ReadFactor(text->c_str());
            }
        }
        // 5. Only a complete pair is a camera; one named before (blanks at
        // the end aside) is that camera: it keeps the first factor set.
        item.maker = CameraName(item.maker);
        item.model = CameraName(item.model);
        if (item.maker.empty() || item.model.empty()) {
            continue;
        }
        const int known = Find(item.maker, item.model);
        if (known < 0) {
            items.push_back(std::move(item));
        } else if (items[static_cast<std::size_t>(known)].factor < 0.00001) {
            items[static_cast<std::size_t>(known)].factor = item.factor;
        }
    }
    return S_OK;
}
