// The table of the options dialog's camera page: one row per camera of a
// camera list (maker, model, factor), read-only. The model does not own the
// list; whoever changes the list tells the model (Reset, RowChanged).
#pragma once

#include <QAbstractTableModel>

#include <string>

#include "ui/model/CameraList.h"

// "Not Defined" for a factor below 0.00001, else the factor with four
// decimals and a decimal point ("1.6000").
std::string FormatCameraFactor(double factor);

class CEflTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kMaker, kModel, kFactor, kColumnCount };

    explicit CEflTableModel(const CEflList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display texts; the factor column is right-aligned.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The column headers come from the string table.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The list's rows changed in number or content.
    void Reset();
    // One row's values changed.
    void RowChanged(int row);

private:
    const CEflList& m_list;
};
