/*
 * Writes small Linkwright.ini files into a temporary folder, loads them with AppSettings::load and
 * checks the settings that come out. The folder given to load is also the base that relative paths
 * are joined to, so expected paths are built from it. Mistakes must end in an IniError that
 * carries the line, and the tables of cases check the wording or the limits of what is accepted.
 * Cases in a table get a folder of their own, so no row sees the file of another.
 */
#include "platform/ini_file.h"
#include "platform/password_hash.h"
#include "platform/settings.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using platform::AppSettings;
using platform::VisaBackend;
using testing_support::TempFolder;

TEST(Settings, MissingFileGivesTheSystemLibrary)
{
    TempFolder folder;
    const AppSettings settings = AppSettings::load(folder.path(), "Linkwright.ini");
    EXPECT_EQ(settings.visaBackend, VisaBackend::System);
    // Both library defaults are bare names that are not joined to the folder, unlike the Burstwise
    // default below, which is a path inside it.
    EXPECT_EQ(settings.visaLibrary, "libvisa.so");
    EXPECT_EQ(settings.gpibLibrary, "libgpib.so.0");
    EXPECT_EQ(settings.companions.burstwise, folder.path() / "Burstwise");
    // Benchproof has no default place: without a line in the file its path stays empty.
    EXPECT_EQ(settings.companions.benchproof, "");
}

TEST(Settings, CompanionPathsAndTheWindowsRule)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[Companions]\nWindowsInstallPaths = yes\nProgramFilesX86 = /x86\n"
                                   "Benchproof = /opt/bp/Benchproof\n");
    const AppSettings settings = AppSettings::load(folder.path(), "Linkwright.ini");
    EXPECT_TRUE(settings.companions.windowsInstallPaths);
    EXPECT_EQ(settings.companions.programFilesX86, "/x86");
    EXPECT_EQ(settings.companions.benchproof, "/opt/bp/Benchproof");
    // The file does not mention Burstwise, so its default still holds beside the keys that were
    // given.
    EXPECT_EQ(settings.companions.burstwise, folder.path() / "Burstwise");

    // A word that is neither yes nor no stops the load; it is not taken quietly as no.
    folder.write("Linkwright.ini", "[Companions]\nWindowsInstallPaths = maybe\n");
    EXPECT_THROW(AppSettings::load(folder.path(), "Linkwright.ini"), platform::IniError);
}

TEST(Settings, PathsAreTakenFromTheProgramFolder)
{
    TempFolder folder;
    folder.write("Linkwright.ini",
                 "[VISA]\nBackend = Simulated\nBench = SimBench.ini\nLibrary = lib/libvisa.so\n");
    const AppSettings settings = AppSettings::load(folder.path(), "Linkwright.ini");
    EXPECT_EQ(settings.visaBackend, VisaBackend::Simulated);
    // SimBench.ini has no folder part and is still joined to the program folder, unlike a library
    // given by its bare name.
    EXPECT_EQ(settings.simulatedBench, folder.path() / "SimBench.ini");
    EXPECT_EQ(settings.visaLibrary, folder.path() / "lib/libvisa.so");
}

TEST(Settings, LinuxGpibTakesItsLibraryByNameOrPath)
{
    TempFolder folder;
    // A GpibLibrary value without a slash stays a plain name, as libgpib.so.1 does here. One with
    // a slash, such as lib/libgpib.so.0 further down, is a path taken from the program folder. The
    // two spellings of the backend show that its letter case does not matter.
    folder.write("Linkwright.ini", "[VISA]\nBackend = Linux-GPIB\nGpibLibrary = libgpib.so.1\n");
    AppSettings settings = AppSettings::load(folder.path(), "Linkwright.ini");
    EXPECT_EQ(settings.visaBackend, VisaBackend::LinuxGpib);
    EXPECT_EQ(settings.gpibLibrary, "libgpib.so.1");
    folder.write("Linkwright.ini", "[VISA]\nBackend = linux-gpib\nGpibLibrary = lib/libgpib.so.0\n");
    settings = AppSettings::load(folder.path(), "Linkwright.ini");
    EXPECT_EQ(settings.gpibLibrary, folder.path() / "lib/libgpib.so.0");
}

TEST(Settings, UnknownBackendIsRefusedWithItsLine)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\n\nBackend = serial\n");
    try {
        AppSettings::load(folder.path(), "Linkwright.ini");
        FAIL();
    } catch (const platform::IniError& e) {
        EXPECT_EQ(e.line(), 3);
    }
}

TEST(Settings, StandardsAndSensorUncertainty)
{
    TempFolder folder;
    // Blanks around the commas are dropped, and the lines of a section may come in any order:
    // SourceReflection stands between two Sensor lines. The closing field of a Standard or Sensor
    // line is optional. The signatory's hash is made on the spot, since the settings take a hash
    // and not a plain password.
    folder.write("Linkwright.ini", "[Standards]\nStandard = Power meter, VP4418, MY41001234, 2027-03-31\n"
                                   "Standard = Power sensor , VS8481,MY1,2026-12-13, C-2025-0419\n"
                                   "[Uncertainty]\nSensor = VS8481, 3.0, 0.5, 0.1\nSourceReflection = 0.33\n"
                                   "Sensor = VS9300, 1.5, 0.8, 0.07, limit\nSplitterReflection = 0.04\n"
                                   "[Laboratory]\nName = Bench Lab Ltd\nAddress = 1 Test Road, Testbury\n"
                                   "Temperature = 20, 26\nHumidity = 30, 70\n"
                                   "Signatory = R. Quality, Quality manager, " +
                                       platform::HashPassword("sign", 1000) + "\n");
    const platform::MetrologySettings m = AppSettings::load(folder.path(), "Linkwright.ini").metrology;
    // Repeated Standard lines each add an entry in the order of the file, where a plain lookup by
    // key would give just the last.
    ASSERT_EQ(m.standards.size(), 2u);
    EXPECT_EQ(m.standards[1].role, "Power sensor");
    EXPECT_EQ(m.standards[1].model, "VS8481");
    EXPECT_EQ(m.standards[1].serial, "MY1");
    EXPECT_EQ(m.standards[1].dueDate, "2026-12-13");
    // The first line ends after its due date, which leaves the certificate as empty text and is no
    // error.
    EXPECT_EQ(m.standards[0].certificate, "");
    EXPECT_EQ(m.standards[1].certificate, "C-2025-0419");
    const platform::UncertaintySettings& u = m.uncertainty;
    ASSERT_EQ(u.sensors.size(), 2u);
    EXPECT_EQ(u.sensors[0].calFactorPercent, 3.0);
    EXPECT_EQ(u.sensors[0].linearityPercent, 0.5);
    EXPECT_EQ(u.sensors[0].reflection, 0.1);
    // The first sensor has no fifth field, so its cal factor uncertainty does not count as a
    // limit; the word limit on the second line sets the flag.
    EXPECT_FALSE(u.sensors[0].calFactorIsLimit);
    EXPECT_TRUE(u.sensors[1].calFactorIsLimit);
    EXPECT_EQ(u.sourceReflection, 0.33);
    EXPECT_EQ(u.splitterReflection, 0.04);
    const platform::LaboratorySettings& lab = m.laboratory;
    EXPECT_EQ(lab.name, "Bench Lab Ltd");
    // The address is taken whole, so its comma does not split it as it would a Standard line.
    EXPECT_EQ(lab.address, "1 Test Road, Testbury");
    EXPECT_EQ(lab.lowestTemperatureC, 20);
    EXPECT_EQ(lab.highestTemperatureC, 26);
    EXPECT_EQ(lab.lowestHumidityPercent, 30);
    EXPECT_EQ(lab.highestHumidityPercent, 70);
    ASSERT_EQ(lab.signatories.size(), 1u);
    EXPECT_EQ(lab.signatories[0].name, "R. Quality");
    EXPECT_EQ(lab.signatories[0].role, "Quality manager");
    // The hash is tested by matching the password against it, so the test need not know the hash
    // text.
    EXPECT_TRUE(platform::PasswordMatches(lab.signatories[0].passwordHash, "sign"));
}

TEST(Settings, AStandardOrSensorLineThatIsNotRightIsRefusedWithItsLineAndWhy)
{
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"[Standards]\nStandard = Power meter, VP4418, 2027-03-31\n",
         "Standard must be \"role, model, serial number, due date[, certificate number]\""},
        {"[Standards]\nStandard = Power meter, VP4418, MY1, 31.03.2027\n", "the due date must be written YYYY-MM-DD"},
        {"[Standards]\nStandard = Power meter, VP4418, MY1, 2027-13-01\n", "the due date must be written YYYY-MM-DD"},
        {"[Standards]\nMeter = VP4418\n", "the [Standards] section takes only Standard lines"},
        {"[Uncertainty]\nSensor = VS8481, 2.0, 1.0\n", "Sensor must be \"model, cal factor %, linearity %"},
        {"[Uncertainty]\nSensor = VS8481, two, 1.0, 0.05\n", "The cal factor uncertainty must be a number from 0 to 100"},
        {"[Uncertainty]\nSensor = VS8481, 2.0, 1.0, 1.5\n", "The reflection coefficient must be a number from 0 to 1"},
        {"[Uncertainty]\nSourceReflection = nan\n", "SourceReflection must be a number from 0 to 1"},
        {"[Uncertainty]\nSensor = VS8481, 2.0, 1.0, 0.05, guess\n", "must be \"expanded\" (k = 2, from a certificate)"},
        {"[Uncertainty]\nSplitter = 0.1\n", "takes only Sensor, SourceReflection and SplitterReflection lines"},
        {"[Laboratory]\nSignatory = R. Quality, Quality manager, secret\n",
         "a signatory's password must be a hash made by linkwright-password"},
        {"[Laboratory]\nSignatory = R. Quality\n", "Signatory must be \"name, role, password hash\""},
        {"[Laboratory]\nTemperature = 28, 18\n", "Temperature's lowest bound is above its highest"},
        {"[Laboratory]\nHumidity = 20, 120\n", "Humidity must be a number from 0 to 100"},
        {"[Laboratory]\nPhone = 555\n", "the [Laboratory] section takes only Name, Address"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write("Linkwright.ini", c.text);
        try {
            AppSettings::load(folder.path(), "Linkwright.ini");
            // Reached when load accepts a faulty text. ADD_FAILURE records that and lets the
            // remaining rows run, where FAIL would leave the test.
            ADD_FAILURE() << c.text;
        } catch (const platform::IniError& e) {
            EXPECT_EQ(e.line(), 2) << c.text;
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
            // The message must also name the file, so that the user knows which one to correct.
            EXPECT_NE(std::string(e.what()).find("Linkwright.ini"), std::string::npos) << e.what();
        }
    }
}

// An alias names its target; a gateway that greets late gets the greeting's time after a comma.
TEST(Settings, AnAliasTakesOnlyTheGreetingsTimeOrAPortAfterItsTarget)
{
    // The rows sit on both sides of the limits: a greeting time of 10000 is taken and 10001
    // refused, and ports 0 and 65536 are refused, the latter being one more than 16 bits can hold.
    // An option's name may be in any letter case, but a name without a value or an unknown name
    // refuses the line.
    struct Case {
        const char* value;
        const char* target;
        std::uint32_t greetingMs;  // unused when refused
        bool taken;
        // Stays 0 in rows without a Port option, which is also what the loaded alias must then
        // hold. A written Port = 0 is refused, so 0 can only mean that no port was given.
        std::uint16_t port = 0;
    } cases[] = {
        // A VXI-11 device name holds a comma of its own: the options start after the target.
        {"TCPIP0::gw::gpib0,14::INSTR", "TCPIP0::gw::gpib0,14::INSTR", 0, true},
        {"TCPIP0::gw::gpib0,14::INSTR, Port = 1024", "TCPIP0::gw::gpib0,14::INSTR", 0, true, 1024},
        {"TCPIP0::gw::gpib0,14::INSTR, Port = 0", "", 0, false},
        {"TCPIP0::gw::gpib0,14::INSTR, Port = 65536", "", 0, false},
        {"TCPIP0::gw::5025::SOCKET", "TCPIP0::gw::5025::SOCKET", 0, true},
        {"TCPIP0::gw::5025::SOCKET , greetingms=250", "TCPIP0::gw::5025::SOCKET", 250, true},
        {"TCPIP0::gw::5025::SOCKET, GreetingMs = 10000", "TCPIP0::gw::5025::SOCKET", 10000, true},
        {"TCPIP0::gw::5025::SOCKET, GreetingMs = 10001", "", 0, false},
        {"TCPIP0::gw::5025::SOCKET, GreetingMs = -1", "", 0, false},
        {"TCPIP0::gw::5025::SOCKET, GreetingMs = soon", "", 0, false},
        {"TCPIP0::gw::5025::SOCKET, GreetingMs", "", 0, false},
        {"TCPIP0::gw::5025::SOCKET, Greeting = 50", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TempFolder folder;
        folder.write("Linkwright.ini", std::string("[Aliases]\nGPIB0::14::INSTR = ") + c.value + "\n");
        try {
            const AppSettings settings = AppSettings::load(folder.path(), "Linkwright.ini");
            // Getting this far means load accepted the line, so a row marked as refused fails
            // here; the handler below checks the opposite case.
            ASSERT_TRUE(c.taken);
            ASSERT_EQ(settings.resourceAliases.size(), 1u);
            EXPECT_EQ(settings.resourceAliases[0].name, "GPIB0::14::INSTR");
            // The target must come back without the options and without the blank before their
            // comma, yet with the comma inside gpib0,14 intact.
            EXPECT_EQ(settings.resourceAliases[0].target, c.target);
            EXPECT_EQ(settings.resourceAliases[0].greetingMs, c.greetingMs);
            EXPECT_EQ(settings.resourceAliases[0].port, c.port);
        } catch (const platform::IniError& e) {
            EXPECT_FALSE(c.taken) << e.what();
            EXPECT_EQ(e.line(), 2);
        }
    }
}

}  // namespace
