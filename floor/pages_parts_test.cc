// The pages' parts on their own: the language's choice and formats, the
// escaping, the days, Cp and Cpk, the CSV, and that every plot is
// well-formed SVG whatever its labels hold.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>

#include "floor/capability.h"
#include "floor/charts.h"
#include "floor/days.h"
#include "floor/html.h"
#include "floor/language.h"
#include "floor/table.h"

namespace {

using namespace shopfloor;

// Russian wins whenever the header accepts it at all, even when English is ranked higher. English
// needs to be named without an accepted Russian; a bare "*" or a third language falls back to
// Russian.
TEST(FloorLanguage, IsRussianUnlessTheBrowserAcceptsEnglishAndNotRussian) {
    const std::pair<const char*, Lang> cases[] = {
        {"", Lang::ru},
        {"ru-RU,ru;q=0.9", Lang::ru},
        {"en-US,en;q=0.9", Lang::en},
        {"en-US,en;q=0.9,ru;q=0.8", Lang::ru},  // both: Russian first
        {"de-DE,de;q=0.9", Lang::ru},           // neither
        {"EN-gb", Lang::en},
        {"en, ru;q=0", Lang::en},  // q=0: not accepted
        {"*", Lang::ru},
        {" en ; q=0.5 ", Lang::en},
    };
    for (const auto& [header, lang] : cases) EXPECT_EQ(language_of(header), lang) << header;
    EXPECT_EQ(language_named("en"), Lang::en);
    EXPECT_EQ(language_named("ru"), Lang::ru);
    // The name of a language must match exactly, unlike the header, where "EN-gb" is understood in
    // spite of its case. An unknown name gives no language rather than the default.
    EXPECT_EQ(language_named("EN"), std::nullopt);
}

TEST(FloorLanguage, WritesNumbersAndDatesAsEachLanguageDoes) {
    // The no-break space groups the digits in Russian and stands before units and the percent
    // sign, so a number is not broken across lines. Tests that look for a shown number must use it
    // too.
    const std::string nb = "\u00A0";
    struct Case {
        std::string got, ru_or_en;
    };
    // The edge cases are the point here: -0.001 to two places loses its minus sign, 1e-5 keeps its
    // exponent form, rounded_text keeps six significant digits (10658.1038 becomes 10658,1), a NaN
    // share shows as a dash, and a moment that cannot be read is returned as it came.
    const Case cases[] = {
        {count_text(Lang::ru, 1234567), "1" + nb + "234" + nb + "567"},
        {count_text(Lang::en, 1234567), "1,234,567"},
        {count_text(Lang::en, 999), "999"},
        {count_text(Lang::ru, -1234), "-1" + nb + "234"},
        {fixed_text(Lang::ru, 1234.5, 2), "1" + nb + "234,50"},
        {fixed_text(Lang::en, 1234.5, 2), "1,234.50"},
        {fixed_text(Lang::en, -0.001, 2), "0.00"},
        {value_text(Lang::ru, 45.25), "45,25"},
        {value_text(Lang::en, 4194304), "4,194,304"},
        {value_text(Lang::ru, 1e-5), "1e-05"},
        {value_text(Lang::ru, -12345.5), "-12" + nb + "345,5"},
        {rounded_text(Lang::ru, 10658.103833333336), "10" + nb + "658,1"},
        {rounded_text(Lang::en, 0.000123456789), "0.000123457"},
        {percent_text(Lang::ru, 0.9523), "95,2" + nb + "%"},
        {percent_text(Lang::en, 0.9523), "95.2%"},
        {percent_text(Lang::en, NAN), "–"},
        {moment_text(Lang::ru, "2026-12-17T14:42:05"), "17.12.2026 14:42"},
        {moment_text(Lang::en, "2026-12-17T14:42:05"), "2026-12-17 14:42"},
        {moment_text(Lang::en, "odd"), "odd"},
        {day_text(Lang::ru, "2026-12-17"), "17.12.2026"},
        {day_text(Lang::en, "2026-12-17"), "2026-12-17"},
        {short_day_text(Lang::ru, "2026-12-07"), "07.12"},
        {short_day_text(Lang::en, "2026-12-07"), "12-07"},
        {duration_text(Lang::en, 95.4), "1" + nb + "min 35" + nb + "s"},
        {duration_text(Lang::ru, 42), "42" + nb + "с"},
        {outcome_text(Lang::en, "ABORTED"), "aborted"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.ru_or_en);
    // Every key has its words in both languages.
    for (int k = 0; k <= static_cast<int>(Text::seconds_short); ++k) {
        // The loop walks the keys by number, so it reaches all of them only while seconds_short is
        // the last one of Text and the values have no gaps.
        EXPECT_STRNE(text(Lang::ru, static_cast<Text>(k)), "");
        EXPECT_STRNE(text(Lang::en, static_cast<Text>(k)), "");
    }
}

TEST(FloorHtml, EscapesMarkupQuotesAndWhatXmlCannotCarry) {
    EXPECT_EQ(html::escape("<script>alert(\"x\")</script>'&"),
              "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&#39;&amp;");
    // XML 1.0 cannot hold most control characters even when escaped, so the bell is replaced by
    // its visible symbol, U+2400 + 7 = U+2407.
    EXPECT_EQ(html::escape("a\x07z"), "a\u2407z");
    // A lone E9 byte is not valid UTF-8. It becomes the replacement character, so a log in another
    // encoding cannot make the page malformed.
    EXPECT_EQ(html::escape("caf\xE9"), "caf\uFFFD");
    EXPECT_EQ(html::escape("Серийный № 00042"), "Серийный № 00042");
    // The slash is encoded as well, which keeps a serial that contains one within a single segment
    // of the path.
    EXPECT_EQ(html::url_component("a b/<&>\"?#"), "a%20b%2F%3C%26%3E%22%3F%23");
    // A parameter with an empty value is left out of the address, so an unset filter does not
    // appear in links.
    EXPECT_EQ(html::url("/units/00042", {{"from", "2026-12-01"}, {"station", ""}, {"serial", "a&b"}}),
              "/units/00042?from=2026-12-01&serial=a%26b");
    // Both the address and the text are escaped for HTML: the & between the parameters turns into
    // &amp; inside the attribute, and the browser turns it back.
    EXPECT_EQ(html::link("/x?a=1&b=2", "<b>"), "<a href=\"/x?a=1&amp;b=2\">&lt;b&gt;</a>");
}

TEST(FloorDays, CountOnAcrossMonthsAndYearsAndReadUtcMoments) {
    for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{{"2026-12-17", true},
                                                                            {"2028-02-29", true},
                                                                            {"2026-02-29", false},
                                                                            {"2026-13-01", false},
                                                                            {"17.12.2026", false},
                                                                            {"2026-1-01", false},
                                                                            {"", false}})
        EXPECT_EQ(is_day(text), ok) << text;
    // 17 days back from 17 December is 30 November, and 12 more is the 18th. With both ends
    // counted, that is a range of 30 days.
    EXPECT_EQ(add_days("2026-12-17", -29), "2026-11-18");
    EXPECT_EQ(add_days("2026-12-31", 1), "2027-01-01");
    EXPECT_EQ(add_days("2028-03-01", -1), "2028-02-29");
    // Both ends belong to the range. A range that is upside down gives an empty list, as the next
    // check shows, not an error.
    EXPECT_EQ(days_from_to("2026-12-30", "2027-01-02"),
              (std::vector<std::string>{"2026-12-30", "2026-12-31", "2027-01-01", "2027-01-02"}));
    EXPECT_TRUE(days_from_to("2026-12-02", "2026-12-01").empty());
    const auto at = utc_moment("2026-12-17T11:42:05Z");
    ASSERT_TRUE(at);
    // 17 December 2026 is day 20804 since 1970, and 20804 * 86400 + 42125 seconds for 11:42:05
    // gives this number. It does not depend on the machine's time zone.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*at), 1797507725);
    // Both the Z and the T are required: without the Z the moment could be local time, so it is
    // refused rather than assumed to be UTC.
    EXPECT_FALSE(utc_moment("2026-12-17T11:42:05"));
    EXPECT_FALSE(utc_moment("2026-12-17 11:42:05Z"));
}

TEST(FloorCapability, CpAndCpkFromBothLimitsOrCpkFromTheOneThereIs) {
    struct Case {
        int64_t n;
        double mean, sigma;
        std::optional<double> lower, upper, cp, cpk;
    };
    // Cp is the width between the limits over six sigma, (80 - 20) / 30 = 2, and needs both
    // limits. Cpk is the distance from the mean to the nearer limit over three sigma: a mean of 60
    // gives 20 / 15, and a mean of 10, below the lower limit, gives -10 / 15.
    const Case cases[] = {
        {100, 50, 5, 20.0, 80.0, 2.0, 2.0},                                    // centred: Cp = Cpk
        {100, 60, 5, 20.0, 80.0, 2.0, 20.0 / 15},                              // nearer the upper limit
        {100, 10, 5, 20.0, 80.0, 2.0, -10.0 / 15},                             // the mean outside: negative
        {100, 10500, 100, std::nullopt, 11000.0, std::nullopt, 500.0 / 300},   // upper only
        {100, 30, 2, 20.0, std::nullopt, std::nullopt, 10.0 / 6},              // lower only
        {100, 50, 5, std::nullopt, std::nullopt, std::nullopt, std::nullopt},  // no limits
        {100, 50, 0, 20.0, 80.0, std::nullopt, std::nullopt},                  // σ 0
        {1, 50, 5, 20.0, 80.0, std::nullopt, std::nullopt},                    // one value
    };
    for (const Case& c : cases) {
        const Capability got = capability_of(c.n, c.mean, c.sigma, c.lower, c.upper);
        // These two stop the test on a mismatch, so the values read below are there on both sides;
        // reading an empty optional is undefined behaviour.
        ASSERT_EQ(got.cp.has_value(), c.cp.has_value()) << c.mean;
        ASSERT_EQ(got.cpk.has_value(), c.cpk.has_value()) << c.mean;
        if (c.cp) {
            EXPECT_DOUBLE_EQ(*got.cp, *c.cp);
        }
        if (c.cpk) {
            EXPECT_DOUBLE_EQ(*got.cpk, *c.cpk);
        }
    }
    // The band is the mean plus or minus three sigma, here 35 to 65. The value 85 lies outside
    // both the band and the limits and is reported as outside the limits, so the limits take
    // precedence.
    EXPECT_EQ(mark_of(85, 50, 5, 20.0, 80.0), Mark::outside_limits);
    EXPECT_EQ(mark_of(66, 50, 5, 20.0, 80.0), Mark::outside_band);
    EXPECT_EQ(mark_of(64, 50, 5, 20.0, 80.0), Mark::within);
    EXPECT_EQ(mark_of(80, 50, 5, 20.0, 80.0), Mark::outside_band);  // on the limit: within it
}

TEST(FloorTable, CsvQuotesWhatItMustAndKeepsFormulasOut) {
    Table t;
    t.id = "t";
    t.columns = {{"name, first"}, {"runs", true}, {"text"}};
    t.rows.push_back({{{"a\"b", ""}, {"1\u00A0234", "1234"}, {"line\nbreak", ""}}, "", ""});
    // Text that starts with = or + gets an apostrophe in front, which stops a spreadsheet from
    // running it as a formula. The -5 carries a value of its own as a number, so it is written
    // unchanged.
    t.rows.push_back({{{"=HYPERLINK(\"x\")", ""}, {"-5", "-5"}, {"+1", ""}}, "", ""});
    EXPECT_EQ(csv_of(t),
              "\"name, first\",runs,text\r\n"
              "\"a\"\"b\",1234,\"line\nbreak\"\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\",-5,'+1\r\n");
    // The same cell serves both forms: HTML shows the grouped text and keeps the plain value in
    // data-value, while the CSV above holds just the plain 1234.
    const std::string h = html_of(t, "/?csv=t", "CSV");
    EXPECT_NE(h.find("<th scope=\"col\">name, first</th><th class=\"n\" scope=\"col\">runs</th>"),
              std::string::npos);
    EXPECT_NE(h.find("<td class=\"n\" data-value=\"1234\">1\u00A0234</td>"), std::string::npos);
    EXPECT_NE(h.find("<a href=\"/?csv=t\" download=\"\" id=\"csv-t\">CSV</a>"), std::string::npos);
}

charts::Words words() {
    charts::Words w;
    w.number = [](double v) { return value_text(Lang::en, v); };
    w.percent = [](double v) { return percent_text(Lang::en, v); };
    w.day = [](const std::string& d) { return d.substr(5); };
    // The words for an empty plot hold markup themselves, so the cases without data test the
    // escaping too.
    w.nothing = "<nothing & more>";
    return w;
}

// An unescaped label would turn into a script element in the parsed tree, which the last check
// would count. ASSERT returns from this helper alone, so the caller goes on to its next plot after
// a failure.
void well_formed(const std::string& svg) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_string(svg.c_str());
    ASSERT_TRUE(r) << r.description() << ": " << svg;
    ASSERT_STREQ(doc.first_child().name(), "svg");
    EXPECT_EQ(doc.select_nodes("//script").size(), 0u);
}

TEST(FloorCharts, AreWellFormedSvgWhateverTheirLabelsHoldAndWhenEmpty) {
    // Besides markup and both kinds of quotes, the label ends in a control character, which XML
    // cannot carry. The plots below add NaN values, a label of 200 letters ending in a two-byte
    // one, and empty data.
    const std::string hostile = "<script>\"x\"&'</script>\x01";
    const std::vector<std::string> days = {"2026-12-01", "2026-12-02", "2026-12-03"};
    const charts::Words w = words();
    well_formed(charts::stacked_days(days, {{hostile, "#000", {1, 0, 3}}, {"b", "#c00", {2, 2, NAN}}}, w));
    well_formed(charts::stacked_days({}, {}, w));
    well_formed(charts::day_lines(days, {{hostile, "#000", {0.5, NAN, 1}}}, w));
    well_formed(charts::pareto({{hostile, 3}, {std::string(200, 'x') + "ж", 1}}, 4, w));
    well_formed(charts::pareto({}, 0, w));
    well_formed(charts::histogram({1, 2, 3, 10}, 1.5, std::nullopt, 4.0, w));
    well_formed(charts::histogram({}, std::nullopt, std::nullopt, std::nullopt, w));
    well_formed(charts::control_chart({}, 0, 0, std::nullopt, std::nullopt, w));
}

TEST(FloorCharts, TheControlChartMarksPointsOutsideTheLimitsAndTheBandAndLinksEach) {
    std::vector<charts::ChartPoint> points;
    // The link is numbered by the size before the push, so the points lead to /runs/1 up to
    // /runs/6 and the fifth value, 85, to /runs/5.
    for (double v : {50.0, 51.0, 49.0, 66.0, 85.0, 50.0})
        points.push_back({v, "/runs/" + std::to_string(points.size() + 1), "<v>", "12-01"});
    const std::string svg = charts::control_chart(points, 50, 5, 20.0, 80.0, words());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str()));
    EXPECT_EQ(doc.select_nodes("//a").size(), 6u);
    // With mean 50 and sigma 5 the band ends at 65: 66 is outside the band alone, while 85 is past
    // the limit of 80 and is counted here, not in the band's class below.
    EXPECT_EQ(doc.select_nodes("//*[@class='point outside-limits']").size(), 1u);
    EXPECT_STREQ(doc.select_node("//*[@class='point outside-limits']").parent().attribute("href").value(),
                 "/runs/5");
    EXPECT_EQ(doc.select_nodes("//*[@class='point outside-band']").size(), 1u);
    EXPECT_EQ(doc.select_nodes("//line[@class='band']").size(), 2u);
    EXPECT_EQ(doc.select_nodes("//line[@class='limit']").size(), 2u);
    EXPECT_EQ(doc.select_nodes("//line[@class='mean']").size(), 1u);
}

}  // namespace
