// The tag-dictionary file: root "Tags", one "tag" element per registry node
// with its key, path, title and, for plain tags, its flags.
#include "metadata/TagsRegistry.h"
#include "metadata/XmlFile.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace ZEVUza {

namespace {

std::string FlagText(std::uint16_t flags)
{
    std::string text;
    if (flags & tfMandatory) {
        text += "|Mandatory";
    }
    if (flags & tfRepeatable) {
        text += "|Repeatable";
    }
    if (flags & tfReadOnly) {
        text += "|ReadOnly";
    }
    if (flags & tfSystem) {
        text += "|System";
    }
    return text;
}

// Reads the "id" attribute as one hexadecimal number ("0x0201010f" or "201010f").
bool ReadKeyAttribute(const TiXmlElement* element, TagKey& key)
{
    const char* text = element->Attribute("id");
    if (text == nullptr) {
        return false;
    }
    unsigned value = 0;
    if (std::sscanf(text, "%x", &value) != 1) {
        return false;
    }
    key = value;
    return true;
}

} // namespace

bool CTagsRegistryServer::SaveTagsFile(const std::string& path, HRESULT* result) const
{
    TiXmlDocument document;
    InitXmlDocument(document);
    auto* root = new TiXmlElement("Tags");
    document.LinkEndChild(root);

    CTagsRegNodeIterator it(m_root, &CTagsRegNode::s_classInfo);
    for (CTagsRegNode* node = it.Current(); node != nullptr; node = it.Next()) {
        // Each node's own key: two tags of one group may share a name, so a
        // key computed from the path could name the other one.
        char id[16];
        std::snprintf(id, sizeof id, "0x%08x", GetNodeKey(node));
        auto* tag = new TiXmlElement("tag");
        tag->SetAttribute("id", id);
        root->LinkEndChild(tag);
        AppendTextElement(*tag, "name", GetNodePath(node));
        AppendTextElement(*tag, "title", node->GetTitle());
        if (IsExactClass<CTagsRegNodeTag>(node)) {
            AppendTextElement(*tag, "flag", FlagText(static_cast<CTagsRegNodeTag*>(node)->GetFlags()));
        }
    }
    return SaveXmlFile(document, path, result);
}

bool CTagsRegistryServer::LoadTagsFile(const std::string& path)
{
    TiXmlDocument document;
    if (!LoadXmlFile(document, path)) {
        return false;
    }
    for (const TiXmlElement* top = document.FirstChildElement(); top != nullptr; top = top->NextSiblingElement()) {
        for (const TiXmlElement* element = top->FirstChildElement(); element != nullptr;
             element = element->NextSiblingElement()) {
            TagKey key = 0;
            if (!ReadKeyAttribute(element, key)) {
                continue;
            }
            // A title or description with an element inside has no text of
            // its own and is passed over, as one without text is.
            std::optional<std::string> title;
            std::optional<std::string> description;
            for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
                 child = child->NextSiblingElement()) {
                std::optional<std::string> text = XmlElementText(child);
                if (!text.has_value()) {
                    continue;
                }
                if (child->ValueStr() == "title") {
                    title = std::move(text);
                } else if (child->ValueStr() == "discription") {
                    description = std::move(text);
                }
            }
            if (!title.has_value() || key <= 0xFFFF) {
                continue;
            }
            CTagsRegNode* node = FindNodeByIds(
                {static_cast<int>(key >> 24), static_cast<int>((key >> 16) & 0xFF), static_cast<int>(key & 0xFFFF)});
            if (node == nullptr) {
                continue;
            }
            node->SetTitle(*title);
            // The writer never stores descriptions; a file without one keeps
            // the description the dictionary gave.
            if (description.has_value()) {
                node->SetDescription(*description);
            }
        }
    }
    return true;
}

} // namespace ZEVUza
