/*
 * Builds the options dialog from a selection and an iteration count, and reads the choices back
 * from the boxes and the slider, which hold them while it is open. The caller's selection is not
 * written to: after an accepted dialog the caller fetches selection() and measIterations(). Boxes
 * are indexed by the same band and test numbers as TestSelection.
 */
#include "burstwise/ui/frm_choose_tests.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QSlider>
#include <QVBoxLayout>

namespace burstwise {
namespace {

// Indexed by test number, so the order has to follow the constants. Captions repeat because the
// group around a box tells which source it belongs to.
constexpr std::array<const char*, kNumTests> kTestCaptions{
    "GMSK PFER", "GMSK PvT", "GMSK Power", "8PSK Power", "8PSK Modulation Accuracy", "GMSK PFER", "GMSK PvT",
    "GMSK Power", "Calibrate source"};

// The box comes with its vertical layout, which the constructor relies on when it adds to
// layout().
QGroupBox* group(const char* title, const char* label)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    if (label != nullptr)
        layout->addWidget(new QLabel(label));
    return box;
}

}  // namespace

frmChooseTests::frmChooseTests(const TestSelection& selection, int measIterations, QWidget* parent)
    : QDialog(parent),
      slIterations_(new QSlider(Qt::Horizontal)),
      lblIterations_(new QLabel),
      cmdOkay_(new QPushButton("&Run Test"))
{
    setObjectName("frmChooseTests");
    setWindowTitle("Choose test options");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select your test options:"));
    auto* groups = new QGridLayout;
    QGroupBox* bands = group("Bands", nullptr);
    for (int band = 0; band < kNumBands; ++band) {
        chkBands_.at(static_cast<std::size_t>(band)) = new QCheckBox(QString::fromStdString(BandOptionText(band)));
        bands->layout()->addWidget(chkBands(band));
    }
    QGroupBox* source1 = group("Source 1 Tests", "Source 1");
    QGroupBox* source2 = group("Source 2 Tests", "Source 2");
    QGroupBox* system = group("System Configuration", nullptr);
    // Numbers 0 to 4 go to source 1, 5 to 7 to source 2 and 8 to the system group, so each group's
    // numbers have to stay together.
    for (int test = 0; test < kNumTests; ++test) {
        auto* box = new QCheckBox(kTestCaptions.at(static_cast<std::size_t>(test)));
        chkTests_.at(static_cast<std::size_t>(test)) = box;
        (test < kSource2GmskPfer ? source1 : test < kCalibrateSource ? source2 : system)->layout()->addWidget(box);
    }
    // The user sees this box but cannot change it. selection() still reads it, so the flag comes
    // back as it was handed in.
    chkTests(kCalibrateSource)->setEnabled(false);
    system->layout()->addWidget(new QLabel("Measurement Iterations"));
    slIterations_->setRange(1, 100);
    // The engineer sees the number the slider stands at.
    lblIterations_->setObjectName("lblIterations");
    connect(slIterations_, &QSlider::valueChanged, lblIterations_, [this](int value) { lblIterations_->setNum(value); });
    // The slider limits the value to its range: 250 would become 100.
    slIterations_->setValue(measIterations);
    // Set by hand as well, because valueChanged is not sent when the value stays the same, as with
    // 1 after the range has moved the slider there.
    lblIterations_->setNum(slIterations_->value());
    auto* iterations = new QHBoxLayout;
    iterations->addWidget(slIterations_, 1);
    iterations->addWidget(lblIterations_);
    qobject_cast<QVBoxLayout*>(system->layout())->addLayout(iterations);
    groups->addWidget(bands, 0, 0);
    groups->addWidget(source1, 0, 1);
    groups->addWidget(source2, 1, 1);
    groups->addWidget(system, 1, 0);
    layout->addLayout(groups);
    layout->addWidget(cmdOkay_);
    for (int band = 0; band < kNumBands; ++band)
        setBand(band, selection.band(band));
    for (int test = 0; test < kNumTests; ++test)
        setTest(test, selection.test(test));
    connect(cmdOkay_, &QPushButton::clicked, this, [this] { runTest(); });
}

// The accessors use at(), so a band outside 0 to 4 throws std::out_of_range; tests outside 0 to 8
// do the same.
void frmChooseTests::setBand(int band, bool state)
{
    chkBands(band)->setChecked(state);
}

bool frmChooseTests::getBand(int band) const
{
    return chkBands(band)->isChecked();
}

void frmChooseTests::setTest(int test, bool state)
{
    chkTests(test)->setChecked(state);
}

bool frmChooseTests::getTest(int test) const
{
    return chkTests(test)->isChecked();
}

TestSelection frmChooseTests::selection() const
{
    TestSelection s;
    for (int band = 0; band < kNumBands; ++band)
        s.bands.at(static_cast<std::size_t>(band)) = getBand(band);
    for (int test = 0; test < kNumTests; ++test)
        s.tests.at(static_cast<std::size_t>(test)) = getTest(test);
    return s;
}

int frmChooseTests::measIterations() const
{
    return slIterations_->value();
}

// Reached only through the button; closing the dialog otherwise leaves result_ at 0.
void frmChooseTests::runTest()
{
    numTests_ = StepCount(selection());
    result_ = 1;
    accept();
}

}  // namespace burstwise
