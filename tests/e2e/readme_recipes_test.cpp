// The README's door scripts, taken from it as a sysop copies them with only their paths changed,
// started as ENiGMA½, Synchronet and a plain DOOR.SYS or DOOR32.SYS BBS start them: the caller
// pages, the reason is logged, and stderr goes where the script says.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/door_steps.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view README_DOOR_DIR = "/opt/bbs/doors/quendrix";

// The script block of the README that starts "#!/bin/sh" and "# NAME", its door directory
// changed to the given one.
std::string readmeScript(const std::string& name, const fs::path& doorDir)
{
    const std::string readme = DoorDirectory::readFile(QUENDRIX_README);
    const std::string head = "```sh\n#!/bin/sh\n# " + name + " ";
    const size_t start = readme.find(head);
    if (start == std::string::npos) return "";
    const size_t body = start + 6;
    std::string script = readme.substr(body, readme.find("```", body) - body);
    for (size_t at = script.find(README_DOOR_DIR); at != std::string::npos; at = script.find(README_DOOR_DIR, at)) {
        script.replace(at, README_DOOR_DIR.size(), doorDir.string());
        at += doorDir.string().size();
    }
    return script;
}

enum class Drop { DoorSys, DoorSysLf, Door32Socket, Door32NoHandle, Door32Relayed };

struct Recipe {
    const char* name;
    const char* script;
    std::vector<std::string> arguments;  // NODE_DIR stands for the node's directory
    CallerLine line;
    Drop drop;
    std::map<std::string, std::string> environment;  // NODE_DIR as above
    bool scriptLog;  // stderr to quendrix.log; else left to the BBS, which logs it (Synchronet)
};
void PrintTo(const Recipe& recipe, std::ostream* out) { *out << recipe.name; }

const Recipe RECIPES[] = {
    {"DoorSysOnStdio", "quendrix.sh", {"NODE_DIR", "3"}, CallerLine::Stdio, Drop::DoorSys, {}, true},
    {"Door32SysSocket", "quendrix32.sh", {"NODE_DIR", "/M32"}, CallerLine::Door32Telnet, Drop::Door32Socket, {}, true},
    {"EnigmaDoorStdio", "quendrix-enigma.sh", {"NODE_DIR/", "3"}, CallerLine::Stdio, Drop::DoorSys, {}, true},
    {"EnigmaDoor32Stdio", "quendrix-enigma.sh", {"NODE_DIR/", "3", "/M32"}, CallerLine::Stdio, Drop::Door32NoHandle,
     {}, true},
    {"SynchronetDoorSys", "quendrix-sbbs.sh", {"NODE_DIR/", "3"}, CallerLine::Stdio, Drop::DoorSysLf, {}, false},
    {"SynchronetDoor32Relayed", "quendrix-sbbs.sh", {"NODE_DIR/", "3", "/M32"}, CallerLine::Stdio, Drop::Door32Relayed,
     {}, false},
    {"SynchronetFromItsEnvironment", "quendrix-sbbs.sh", {}, CallerLine::Stdio, Drop::DoorSysLf,
     {{"SBBSNODE", "NODE_DIR/"}, {"SBBSNNUM", "3"}}, false},
    // Synchronet's relay socket in DOOR32.SYS: a raw line on the handle.
    {"SynchronetDoor32Socket", "quendrix-sbbs32.sh", {"NODE_DIR/", "/N3"}, CallerLine::SocketFd, Drop::Door32Socket, {},
     false},
};

std::string withNodeDir(std::string word, const fs::path& node)
{
    if (word.starts_with("NODE_DIR")) word.replace(0, 8, node.string());
    return word;
}

// The door directory as the README sets it up: the script, QUENDRIX32.CTL for /M32, the
// drop file in a node directory of its own, and quendrix found in PATH.
DoorOptions setUp(DoorDirectory& directory, const Recipe& recipe)
{
    const fs::path node = directory.path() / "node1";
    directory.write(std::string("scripts/") + recipe.script, readmeScript(recipe.script, directory.path()));
    directory.makeExecutable(std::string("scripts/") + recipe.script);
    directory.write("QUENDRIX32.CTL", dosLines({"BBSTYPE DOOR32", "STATUS ON"}));
    directory.remove("DOOR.SYS");
    fs::create_directories(directory.path() / "bin");
    fs::create_symlink(QUENDRIX_BINARY, directory.path() / "bin/quendrix");

    directory.writeDoorSys();
    std::string doorSys = directory.read("DOOR.SYS");
    directory.remove("DOOR.SYS");
    auto door32 = [](const char* type, const char* handle) {
        return dosLines({type, handle, "115200", "Test BBS", "17", "Jane Doe", "Jdoe", "100", "45", "1", "3"});
    };
    switch (recipe.drop) {
    case Drop::DoorSys: directory.write("node1/DOOR.SYS", doorSys); break;
    case Drop::DoorSysLf: std::erase(doorSys, '\r'); directory.write("node1/DOOR.SYS", doorSys); break;
    case Drop::Door32Socket: directory.write("node1/door32.sys", door32("2", "3")); break;
    case Drop::Door32NoHandle: directory.write("node1/door32.sys", door32("2", "-1")); break;
    case Drop::Door32Relayed: directory.write("node1/door32.sys", door32("0", "-1")); break;
    }

    std::vector<std::string> arguments;
    for (const std::string& word : recipe.arguments) arguments.push_back(withNodeDir(word, node));
    // The line is the script's to set: none comes from the test.
    DoorOptions options = DoorOptions()
                              .on(recipe.line)
                              .through((directory.path() / "scripts" / recipe.script).string())
                              .withArguments(arguments)
                              .with("PATH", (directory.path() / "bin").string() + ":/usr/bin:/bin")
                              .without("QUENDRIX_COM1");
    for (const auto& [name, value] : recipe.environment) options.with(name, withNodeDir(value, node));
    return options;
}

class ReadmeRecipes : public ::testing::TestWithParam<Recipe> {};

TEST_P(ReadmeRecipes, PageTheSysopWithOnlyThePathsChanged)
{
    const Recipe& recipe = GetParam();
    DoorDirectory directory;
    ASSERT_NE(readmeScript(recipe.script, directory.path()), "") << recipe.script << " is not in the README";
    DoorProcess door(directory, setUp(directory, recipe));
    const std::string reason = std::string("Recipe ") + recipe.name;
    ASSERT_TRUE(startPage(door, reason)) << door.callerScreen().dump() << door.sysopScreen().dump()
                                         << directory.read("quendrix.log");
    EXPECT_TRUE(door.sysopScreen().contains("Node 3")) << door.sysopScreen().dump();
    door.typeCaller("x");
    EXPECT_EQ(door.waitExit(), 0) << directory.read("quendrix.log");
    EXPECT_NE(directory.read("PAGE.LOG").find("about: \r\n" + reason + "\r\n"), std::string::npos)
        << directory.read("PAGE.LOG");
    // stderr where the script says: its log, or the BBS's (the test's stderr stands for it).
    EXPECT_EQ(fs::exists(directory.path() / "quendrix.log"), recipe.scriptLog);
    if (recipe.scriptLog) {
        EXPECT_EQ(door.stderrText(), "");
    }
    EXPECT_TRUE(door.consoleRestored());
}

INSTANTIATE_TEST_SUITE_P(Each, ReadmeRecipes, ::testing::ValuesIn(RECIPES),
                         [](const auto& test) { return std::string(test.param.name); });

// The first recipe's door with no page log, its caller at the reason prompt.
class RecipeWithoutPageLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        DoorOptions options = setUp(directory, RECIPES[0]);
        directory.remove("PAGE.LOG");
        started.emplace(directory, options);
        ASSERT_TRUE(reachReasonPrompt(door())) << door().sysopScreen().dump();
    }
    DoorProcess& door() { return *started; }

    DoorDirectory directory;
    std::optional<DoorProcess> started;
};

TEST_F(RecipeWithoutPageLog, AnErrorLineGoesToTheScriptsLog)
{
    DoorProcess& door = this->door();
    door.typeCaller("A page with no log\r");
    EXPECT_EQ(door.waitExit(), 2);
    EXPECT_NE(directory.read("quendrix.log").find("Runtime error 2: PAGE.LOG"), std::string::npos)
        << directory.read("quendrix.log");
    EXPECT_EQ(door.stderrText(), "");
}

class ScriptsOwnLog : public ::testing::TestWithParam<Recipe> {};

// The script's own error (its door directory mistyped) goes to its log, before the door runs,
// and not to the caller's screen, also where stderr is the caller's line.
TEST_P(ScriptsOwnLog, TakesABrokenCdOfTheScript)
{
    const Recipe& recipe = GetParam();
    DoorDirectory directory;
    DoorOptions options = setUp(directory, recipe);
    const std::string scriptFile = std::string("scripts/") + recipe.script;
    std::string script = directory.read(scriptFile);
    const std::string cd = "\ncd " + directory.path().string() + " ||";
    ASSERT_NE(script.find(cd), std::string::npos) << script;
    script.replace(script.find(cd), cd.size(), "\ncd " + (directory.path() / "no-such-dir").string() + " ||");
    directory.write(scriptFile, script);
    if (recipe.line == CallerLine::Stdio) options.withStderrOnTheLine();
    DoorProcess door(directory, options);
    EXPECT_EQ(door.waitExit(), 1);
    const std::string log = directory.read("quendrix.log");
    EXPECT_NE(log.find("no-such-dir"), std::string::npos) << log;
    EXPECT_EQ(door.callerBytes(), "");
    EXPECT_EQ(door.stderrText(), "");
}

std::vector<Recipe> recipesWithTheirLog()
{
    std::vector<Recipe> withLog;
    for (const Recipe& recipe : RECIPES) {
        if (recipe.scriptLog) withLog.push_back(recipe);
    }
    return withLog;
}

INSTANTIATE_TEST_SUITE_P(Each, ScriptsOwnLog, ::testing::ValuesIn(recipesWithTheirLog()),
                         [](const auto& test) { return std::string(test.param.name); });

// The door's own lines in the script's log carry their date, time and process id.
TEST_F(RecipeWithoutPageLog, TheDoorsLinesInTheLogAreStamped)
{
    DoorProcess& door = this->door();
    const std::string log = directory.read("quendrix.log");
    const size_t at = log.find(" quendrix[");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(at, std::string("2027-01-03 12:00:00").size()) << log;
    EXPECT_NE(log.find("]: PAGE.LOG, the page log, cannot be appended to"), std::string::npos) << log;
    door.hangUp();
    door.waitExit();
}

}  // namespace
