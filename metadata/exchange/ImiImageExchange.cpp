// The exchange files of one image: thin wrappers over the set's exchange
// operations (ImiExchange.h).
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiImage.h"

namespace ZEVUza {

// Export calls clear both the error text and the refusal list first, so after the call
// m_importRefusals holds only what this export left out. The null key list selects the plain
// export.
HRESULT CImiImage::ExportXmlFile(const char* path)
{
    m_lastErrorText.clear();
    m_importRefusals.clear();
    return ZEVUza::ExportXmlFile(m_metadata.Get(), path, nullptr, &m_lastErrorText, &m_importRefusals);
}

// keys is taken by value, so the address passed points to this call's own copy. A non-null list
// selects the template form.
HRESULT CImiImage::ExportXmlTemplateFile(const char* path, std::vector<TagKey> keys)
{
    m_lastErrorText.clear();
    m_importRefusals.clear();
    return ZEVUza::ExportXmlFile(m_metadata.Get(), path, &keys, &m_lastErrorText, &m_importRefusals);
}

// Only the error text is cleared here, so m_refusedPaths and m_importRefusals keep what they held
// unless the called import clears them. The XML import takes the error text before the refused
// paths, unlike the text and Excel imports.
HRESULT CImiImage::ImportXmlFile(const char* path)
{
    m_lastErrorText.clear();
    return ZEVUza::ImportXmlFile(m_metadata.Get(), path, &m_lastErrorText, &m_refusedPaths, &m_importRefusals);
}

// The text export gets no error-text pointer, so m_lastErrorText stays empty after it.
HRESULT CImiImage::ExportTextFile(const char* path)
{
    m_lastErrorText.clear();
    m_importRefusals.clear();
    return ZEVUza::ExportTextFile(m_metadata.Get(), path, nullptr, &m_importRefusals);
}

HRESULT CImiImage::ExportTextTemplateFile(const char* path, std::vector<TagKey> keys)
{
    m_lastErrorText.clear();
    m_importRefusals.clear();
    return ZEVUza::ExportTextFile(m_metadata.Get(), path, &keys, &m_importRefusals);
}

HRESULT CImiImage::ImportTextFile(const char* path)
{
    m_lastErrorText.clear();
    return ZEVUza::ImportTextFile(m_metadata.Get(), path, &m_refusedPaths, &m_lastErrorText, &m_importRefusals);
}

// wide is passed through unchanged.
HRESULT CImiImage::ExportExcelFile(const char* path, bool wide)
{
    m_lastErrorText.clear();
    m_importRefusals.clear();
    return ZEVUza::ExportExcelFile(m_metadata.Get(), path, wide, nullptr, &m_lastErrorText, &m_importRefusals);
}

HRESULT CImiImage::ExportExcelTemplateFile(const char* path, bool wide, std::vector<TagKey> keys)
{
    m_lastErrorText.clear();
    m_importRefusals.clear();
    return ZEVUza::ExportExcelFile(m_metadata.Get(), path, wide, &keys, &m_lastErrorText, &m_importRefusals);
}

HRESULT CImiImage::ImportExcelFile(const char* path)
{
    m_lastErrorText.clear();
    return ZEVUza::ImportExcelFile(m_metadata.Get(), path, &m_refusedPaths, &m_lastErrorText, &m_importRefusals);
}

} // namespace ZEVUza
