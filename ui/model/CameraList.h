// The camera list: per camera maker and model, the factor that turns a focal
// length into its 35-mm equivalent. The window mode keeps one list, loads it
// at start and saves it at exit as efl.xml; the options page edits a copy and
// exports and imports it in the same format.
//
// File format (written and read through the XML layer: UTF-16LE with a BOM,
// CR LF line ends):
//
//   <?xml version="1.0" encoding="UTF-16" ?>
//   <efls>
//       <eflitem>
//           <maker>Canon</maker>
//           <model>Canon EOS 20D</model>
//           <factor>1.600000</factor>
//       </eflitem>
//   </efls>
//
// The factor has six decimals and a decimal point in every locale. 0.0 means
// "not defined".
#pragma once

#include "platform/HResult.h"

#include <string>
#include <vector>

// A camera's maker or model as the list keeps it: without the blanks (and
// NULs) that cameras pad their Make and Model with.
std::string CameraName(std::string text);

struct CEflItem {
    std::string maker;
    std::string model;
    double factor = 0.0;
};

class CEflList {
public:
    // Maker and model of the file read last (see OpenFileMetadata); empty
    // when it named none.
    std::string lastMaker;
    std::string lastModel;
    // In the order the items were added or loaded.
    std::vector<CEflItem> items;

    // Index of the first item with this maker and model (byte-wise, letter
    // case included, blanks at the end ignored); -1 when there is none.
    int Find(const std::string& maker, const std::string& model) const;

    // Appends an item.
    void Add(const std::string& maker, const std::string& model, double factor);

    // Writes the whole list to `path`, replacing the file only once the new
    // one is complete. S_OK, or the system error (the file is then as it was).
    HRESULT SaveCameraFactors(const std::string& path) const;

    // Replaces the items with those of the file; the last maker and model
    // stay. Results:
    //   S_OK                   the file was read (it may hold no item);
    //   E_SETTINGS_NOT_FOUND   there is no such file: the list is empty;
    //   E_IMI_BAD_FORMAT       the file is not an XML document with a root element:
    //                          the list is empty;
    //   another failure        the system error of reading: the list is empty.
    // An item is taken only when both its maker and its model are non-empty
    // (blanks at the end dropped). An item whose pair came before is merged
    // into the first: that one keeps its factor, or takes this one's when it
    // had none.
    // A factor that does not read, or that is not a finite number of at
    // least 0, loads as 0.0.
    HRESULT LoadCameraFactors(const std::string& path);
};
