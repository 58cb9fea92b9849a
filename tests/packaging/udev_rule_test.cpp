// The udev rule must give the logged-in user the Tarvex's two product ids of vendor 04b4,
// their hidraw nodes and their USB device nodes, and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One comparison or assignment of a rule. The name keeps its braces, as in ATTR{idVendor}, and the
// value is without its quotes.
struct Key {
    std::string name;
    std::string op;
    std::string value;
};

// Keeps empty parts between two separators but gives none after a trailing one, and nothing at all
// for empty text.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// What is wrong with the rules: empty when they grant exactly what they must.
std::vector<std::string> Problems(const std::string& rules) {
    // Matches one key with its operator and quoted value, up to and including the comma or the end
    // of the line. It is static so that it is compiled once for all the calls.
    static const std::regex keyPattern(
        R"re(\s*([A-Za-z_]+(?:\{[^}]*\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(,|$))re");
    std::vector<std::string> problems;
    // Pairs of subsystem and product that some line opens to the user. Collected over all the
    // lines, so the rules may spread the devices over several of them.
    std::set<std::pair<std::string, std::string>> granted;
    for (const std::string& line : Split(rules, '\n')) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        std::vector<Key> keys;
        auto at = line.cbegin();
        // Each match has to begin exactly where the last one ended, so no text is skipped. The
        // loop stops at the end of the line or at the first text that is not a key.
        for (std::smatch match;
             at != line.cend() && std::regex_search(at, line.cend(), match, keyPattern,
                                                    std::regex_constants::match_continuous);
             at = match[0].second) {
            keys.push_back({match[1], match[2], match[3]});
        }
        // Text left over means the line was not fully understood. It is reported rather than
        // judged by the part that could be read.
        if (at != line.cend() || keys.empty()) {
            problems.push_back("unreadable: " + line);
            continue;
        }
        std::string subsystem;
        std::string vendor;
        std::string vendorKey;
        std::vector<std::string> products;
        std::string productKey;
        bool uaccess = false;
        for (const Key& key : keys) {
            // Of the operators, only == and != compare; +=, -=, := and = change something. The
            // order of the branches matters: once negations and assignments are dealt with, the
            // rest are plain == matches.
            const bool assignment = key.op != "==" && key.op != "!=";
            if (key.op == "!=") {
                problems.push_back("negated match: " + key.name);
            } else if (assignment && key.name == "TAG" && key.op == "+=" &&
                       key.value == "uaccess") {
                uaccess = true;
            } else if (assignment) {
                // Adding the uaccess tag is the one permitted assignment. Anything else, such as
                // MODE or RUN, is a problem even on a line that also grants access correctly.
                problems.push_back("assigns " + key.name + key.op + key.value);
            } else if (key.name == "SUBSYSTEM") {
                subsystem = key.value;
            } else if (key.name == "ATTR{idVendor}" || key.name == "ATTRS{idVendor}") {
                vendor = key.value;
                vendorKey = key.name;
            } else if (key.name == "ATTR{idProduct}" || key.name == "ATTRS{idProduct}") {
                products = Split(key.value, '|');
                // The key name is kept along with its value because ATTR looks at the device
                // itself while ATTRS also looks at its parents, which decides below whether a
                // hidraw line can match.
                productKey = key.name;
            } else if (key.name != "ENV{DEVTYPE}" && key.name != "KERNEL") {
                // Further matches on DEVTYPE and KERNEL are let through, as an extra condition can
                // only narrow a rule. Other names are refused.
                problems.push_back("matches " + key.name);
            }
        }
        // A line that names no subsystem leaves this empty and is reported here too. The vendor
        // check below works the same way.
        if (subsystem != "hidraw" && subsystem != "usb") {
            problems.push_back("subsystem \"" + subsystem + "\": " + line);
        }
        if (vendor != "04b4") {
            problems.push_back("vendor \"" + vendor + "\": " + line);
        }
        // A hidraw node carries no USB ids itself: only its parents' attributes match.
        if (subsystem == "hidraw" &&
            (vendorKey != "ATTRS{idVendor}" || productKey != "ATTRS{idProduct}")) {
            problems.push_back("never matches a hidraw node: " + line);
        }
        if (products.empty()) {
            problems.push_back("no product id: " + line);
        }
        for (const std::string& product : products) {
            // Compared as plain text, so a pattern such as 614* is refused even though it would
            // cover both ids.
            if (product != "6148" && product != "6149") {
                problems.push_back("product \"" + product + "\": " + line);
            } else if (uaccess) {
                // A line without the tag grants nothing, so its products are left out and the
                // final comparison finds them missing.
                granted.emplace(subsystem, product);
            }
        }
    }
    const std::set<std::pair<std::string, std::string>> wanted{
        {"hidraw", "6148"}, {"hidraw", "6149"}, {"usb", "6148"}, {"usb", "6149"}};
    // The line checks catch what is too much; this one catches what is too little, such as a rule
    // for just one product or one subsystem.
    if (granted != wanted) {
        problems.push_back("does not give every node of both devices");
    }
    return problems;
}

std::string Installed() {
    // If the file cannot be opened, the result is an empty string, which the caller has to check
    // for.
    std::ifstream in(UDEV_RULE_PATH);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UdevRule, GivesTheUserBothDevicesHidrawAndUsbNodesAndNothingElse) {
    const std::string rules = Installed();
    ASSERT_FALSE(rules.empty());
    // Compared with an empty list instead of testing for emptiness, so a failure prints the
    // problems themselves.
    EXPECT_EQ(Problems(rules), std::vector<std::string>{});
}

TEST(UdevRule, RulesThatGrantTooMuchOrTooLittleAreRefused) {
    const std::string ids = "ATTRS{idVendor}==\"04b4\", ATTRS{idProduct}==\"6148|6149\", ";
    // The ids text ends in a comma and a space, so it can stand in front of any further key.
    const std::string hidraw = "SUBSYSTEM==\"hidraw\", " + ids + "TAG+=\"uaccess\"\n";
    const std::string usb = "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"04b4\", "
                            "ATTR{idProduct}==\"6148|6149\", TAG+=\"uaccess\"\n";
    // Makes sure the pair passes before it is spoiled. Otherwise the cases below could be refused
    // for a reason unrelated to their own fault.
    ASSERT_EQ(Problems(hidraw + usb), std::vector<std::string>{});
    // Each case spoils the hidraw line of the sound pair above.
    const struct {
        const char* fault;
        // Replaces the hidraw line and ends in a newline so that the usb line can follow. The last
        // case is empty, which leaves the usb pairs alone.
        std::string hidraw;
    } cases[] = {
        {"any vendor",
         "SUBSYSTEM==\"hidraw\", ATTRS{idProduct}==\"6148|6149\", TAG+=\"uaccess\"\n"},
        {"a wildcard product",
         "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"04b4\", ATTRS{idProduct}==\"614*\", "
         "TAG+=\"uaccess\"\n"},
        {"a third product", "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"04b4\", "
                            "ATTRS{idProduct}==\"6148|6149|6150\", TAG+=\"uaccess\"\n"},
        {"only device 1",
         "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"04b4\", ATTRS{idProduct}==\"6148\", "
         "TAG+=\"uaccess\"\n"},
        {"all but the vendor",
         "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}!=\"04b4\", ATTRS{idProduct}==\"6148|6149\", "
         "TAG+=\"uaccess\"\n"},
        {"ids the hidraw node itself lacks",
         "SUBSYSTEM==\"hidraw\", ATTR{idVendor}==\"04b4\", ATTR{idProduct}==\"6148|6149\", "
         "TAG+=\"uaccess\"\n"},
        {"any subsystem", ids + "TAG+=\"uaccess\"\n"},
        {"every user", "SUBSYSTEM==\"hidraw\", " + ids + "TAG+=\"uaccess\", MODE=\"0666\"\n"},
        {"a group", "SUBSYSTEM==\"hidraw\", " + ids + "TAG+=\"uaccess\", GROUP=\"plugdev\"\n"},
        {"a program", "SUBSYSTEM==\"hidraw\", " + ids + "TAG+=\"uaccess\", RUN+=\"/bin/sh\"\n"},
        {"no uaccess", "SUBSYSTEM==\"hidraw\", " + ids + "TAG+=\"seat\"\n"},
        {"no hidraw nodes", ""},
    };
    for (const auto& c : cases) {
        // The usb line stays intact, so whatever is reported comes from the hidraw side. In the
        // case with one product, for example, the pair hidraw and 6149 is missing from the granted
        // set.
        EXPECT_NE(Problems(c.hidraw + usb), std::vector<std::string>{}) << c.fault;
    }
    // The counterpart of the empty case above: a correct hidraw line alone grants two of the four
    // wanted pairs.
    EXPECT_NE(Problems(hidraw), std::vector<std::string>{}) << "no USB device nodes";
}

} // namespace
