// The camera table of the options dialog: its texts, and the model's
// conformance while the list changes under it.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <cmath>
#include <limits>

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/model/CameraTableModel.h"

// Factors at or below 0.000005, negatives and NaN read "Not Defined"; any other factor is printed
// with four decimals, so 1.23456 rounds to "1.2346" and 0.00001 prints "0.0000" yet still counts
// as defined.
TEST(CameraTableModel, FactorTexts)
{
    const struct {
        double factor;
        const char* text;
    } cases[] = {
        {0.0, "Not Defined"}, {0.000005, "Not Defined"}, {-1.5, "Not Defined"}, {std::nan(""), "Not Defined"},
        {0.00001, "0.0000"},  {1.0, "1.0000"},           {1.6, "1.6000"},       {1.23456, "1.2346"},
        {12.5, "12.5000"},
    };
    for (const auto& c : cases) {
        // The factor is streamed with a failure, so the log names the case that broke.
        EXPECT_EQ(FormatCameraFactor(c.factor), c.text) << c.factor;
    }
}

TEST(CameraTableModel, RowsTextsAndHeaders)
{
    CEflList list;
    list.Add("Canon", "EOS 20D", 1.6);
    list.Add("Nikon", "D70", 0.0);
    CEflTableModel model(list);
    // In Fatal mode the tester checks the model's conformance on every change signal the model
    // sends during the test, and aborts at the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.index(0, 0).data().toString(), "Canon");
    EXPECT_EQ(model.index(0, 1).data().toString(), "EOS 20D");
    EXPECT_EQ(model.index(0, 2).data().toString(), "1.6000");
    EXPECT_EQ(model.index(1, 2).data().toString(), "Not Defined");
    // Only the horizontal bits are compared, so any vertical flag the model adds does not matter:
    // the factor column is right-aligned and the text columns left-aligned.
    EXPECT_EQ(model.index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(model.index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Производитель "));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Модель "));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Коэффициент резкости "));

    // The list changes under the model; the owner tells it.
    list.items[1].factor = 1.5;
    // The model reads the list it was given, so an edit made in place shows only once its row is
    // reported.
    model.RowChanged(1);
    EXPECT_EQ(model.index(1, 2).data().toString(), "1.5000");
    list.items.erase(list.items.begin());
    // A reset after each removal makes the row count follow the list: 2, then 1, then 0.
    model.Reset();
    EXPECT_EQ(model.rowCount(), 1);
    list.items.clear();
    model.Reset();
    EXPECT_EQ(model.rowCount(), 0);
    model.RowChanged(0); // no row: nothing
}
