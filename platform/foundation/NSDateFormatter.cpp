#include "NSDateFormatter.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// Making an ICU formatter costs tens of microseconds and using one a few, while callers make
// a new NSDateFormatter for every conversion. So each thread keeps the ICU formatters it has
// made, one for each pattern in each setting (locale, calendar, time zone), and checks at
// every call whether the environment that defines the setting has changed.

namespace {

// The environment texts that decide the current setting; nothing for an unset variable.
struct EnvironmentTexts {
    std::optional<std::string> tz, lcAll, lcTime, lang;

    static std::optional<std::string> read(const char* name) {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    }
    static EnvironmentTexts current() {
        return {read("TZ"), read("LC_ALL"), read("LC_TIME"), read("LANG")};
    }

    // Compares without copying: this runs on every conversion.
    static bool same(const std::optional<std::string>& seen, const char* name) {
        const char* value = std::getenv(name);
        if (!value) return !seen.has_value();
        return seen && *seen == value;
    }
    bool zoneUnchanged() const { return same(tz, "TZ"); }
    bool localeUnchanged() const {
        return same(lcAll, "LC_ALL") && same(lcTime, "LC_TIME") && same(lang, "LANG");
    }
};

// tzset() and ICU's host-zone detection share process-wide buffers.
std::mutex& zoneDetectionMutex() {
    static std::mutex mutex;
    return mutex;
}

// Whether ICU took the TZ text ("Europe/Berlin", ":Europe/Berlin") for the zone of that name.
bool namesZone(std::string_view tz, const icu::TimeZone& zone) {
    if (!tz.empty() && tz.front() == ':') tz.remove_prefix(1);
    icu::UnicodeString id;
    zone.getID(id);
    return id == icu::UnicodeString::fromUTF8(
                     icu::StringPiece(tz.data(), static_cast<int32_t>(tz.size())));
}

// The host's zone as the environment now gives it; it also becomes ICU's default zone.
std::unique_ptr<icu::TimeZone> detectZone(const std::optional<std::string>& tz) {
    std::lock_guard lock(zoneDetectionMutex());
    ::tzset();
    std::unique_ptr<icu::TimeZone> zone;
    if (tz && (tz->empty() || *tz == ":")) {
        // An empty TZ means UTC to the C library; ICU would not recognise it.
        zone.reset(icu::TimeZone::createTimeZone("UTC"));
    } else {
        zone.reset(icu::TimeZone::detectHostTimeZone());
    }
    if (!zone) zone.reset(icu::TimeZone::getUnknown().clone());
    if (tz && !namesZone(*tz, *zone) && zone->getRawOffset() != -::timezone * 1000) {
        // A TZ text that ICU cannot name (a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3",
        // which ICU takes for UTC) keeps at least the C library's standard offset.
        zone = std::make_unique<icu::SimpleTimeZone>(static_cast<int32_t>(-::timezone * 1000),
                                                     icu::UnicodeString::fromUTF8(*tz));
    }
    icu::TimeZone::adoptDefault(zone->clone());
    return zone;
}

// The ICU locale id for the POSIX locale text the environment names ("de_DE.UTF-8",
// "sr_RS@latin", "C"); ICU keywords after '@' ("th_TH@calendar=buddhist") are kept.
std::string localeIdFor(const EnvironmentTexts& env) {
    const std::optional<std::string>* chosen = nullptr;
    for (const auto* candidate : {&env.lcAll, &env.lcTime, &env.lang}) {
        if (*candidate && !(*candidate)->empty()) {
            chosen = candidate;
            break;
        }
    }
    static const std::string posix = "en_US_POSIX";
    if (!chosen) return posix;
    std::string text = **chosen;

    std::string modifier;
    if (auto at = text.find('@'); at != std::string::npos) {
        modifier = text.substr(at + 1);
        text.erase(at);
    }
    if (auto dot = text.find('.'); dot != std::string::npos) text.erase(dot);
    if (text.empty() || text == "C" || text == "POSIX") return posix;

    std::string id = text;
    if (modifier.find('=') != std::string::npos) {
        id += "@" + modifier;
    } else if (modifier == "latin" || modifier == "cyrillic") {
        // A script modifier becomes the script subtag: sr_RS@latin is sr_Latn_RS.
        const std::string script = modifier == "latin" ? "Latn" : "Cyrl";
        auto underscore = id.find('_');
        id = underscore == std::string::npos
                 ? id + "_" + script
                 : id.substr(0, underscore) + "_" + script + id.substr(underscore);
    }
    icu::Locale locale(id.c_str());
    if (locale.isBogus()) return posix;
    return locale.getName();
}

std::string calendarTypeFor(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    if (U_FAILURE(status) || !calendar) return "gregorian";
    return calendar->getType();
}

// The formatters of one setting, by pattern. A pattern ICU refuses is kept as nothing, so it
// is not retried on every call.
struct Setting {
    std::unordered_map<std::string, std::unique_ptr<icu::SimpleDateFormat>> byPattern;
};

class ThreadFormatters {
  public:
    // The formatter for the pattern in the current setting, or null for a pattern ICU refuses.
    icu::SimpleDateFormat* formatterFor(const std::string& pattern) {
        refreshSetting();
        auto found = setting_->byPattern.find(pattern);
        if (found != setting_->byPattern.end()) return found->second.get();
        if (setting_->byPattern.size() >= maxPatternsPerSetting) setting_->byPattern.clear();
        return setting_->byPattern.emplace(pattern, makeFormatter(pattern)).first->second.get();
    }

  private:
    // Bounds what a program that keeps changing its patterns or settings can pile up.
    static constexpr std::size_t maxSettings = 16;
    static constexpr std::size_t maxPatternsPerSetting = 64;

    void refreshSetting() {
        if (setting_ && seen_.zoneUnchanged() && seen_.localeUnchanged()) return;
        EnvironmentTexts now = EnvironmentTexts::current();
        if (!zone_ || now.tz != seen_.tz) zone_ = detectZone(now.tz);
        if (!setting_ || !seen_.localeUnchanged()) {
            localeId_ = localeIdFor(now);
            locale_ = icu::Locale(localeId_.c_str());
            calendarType_ = calendarTypeFor(locale_);
        }
        seen_ = std::move(now);

        icu::UnicodeString zoneId;
        zone_->getID(zoneId);
        std::string key = localeId_ + '\x1f' + calendarType_ + '\x1f';
        zoneId.toUTF8String(key);
        key += '\x1f' + std::to_string(zone_->getRawOffset());

        auto found = settings_.find(key);
        if (found == settings_.end()) {
            if (settings_.size() >= maxSettings) settings_.clear();
            found = settings_.emplace(std::move(key), std::make_unique<Setting>()).first;
        }
        setting_ = found->second.get();
    }

    std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const std::string& pattern) const {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString::fromUTF8(pattern), locale_, status);
        if (U_FAILURE(status)) return nullptr;
        formatter->adoptTimeZone(zone_->clone());
        // Strict reading: the calendar checks its fields (no 30 February, no hour 24), and no
        // partial literal, number for a name or other pattern is let through. ICU still
        // skips blanks before a number.
        formatter->setLenient(false);
        for (auto attribute :
             {UDAT_PARSE_ALLOW_WHITESPACE, UDAT_PARSE_ALLOW_NUMERIC,
              UDAT_PARSE_PARTIAL_LITERAL_MATCH, UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH}) {
            formatter->setBooleanAttribute(attribute, false, status);
        }
        if (U_FAILURE(status)) return nullptr;
        return formatter;
    }

    EnvironmentTexts seen_;
    std::unique_ptr<icu::TimeZone> zone_;
    std::string localeId_;
    icu::Locale locale_;
    std::string calendarType_;
    std::unordered_map<std::string, std::unique_ptr<Setting>> settings_;
    Setting* setting_ = nullptr;
};

ThreadFormatters& threadFormatters() {
    thread_local ThreadFormatters formatters;
    return formatters;
}

using Milliseconds = std::chrono::duration<std::int64_t, std::milli>;

// The instants an NSDate can hold, in ICU's milliseconds.
constexpr double earliestMillis =
    static_cast<double>(std::chrono::floor<Milliseconds>(NSDate::Clock::time_point::min())
                            .time_since_epoch()
                            .count()) +
    1000.0;
constexpr double latestMillis =
    static_cast<double>(std::chrono::floor<Milliseconds>(NSDate::Clock::time_point::max())
                            .time_since_epoch()
                            .count()) -
    1000.0;

}  // namespace

std::string NSDateFormatter::stringFromDate(const NSDate& date) const {
    icu::SimpleDateFormat* formatter = threadFormatters().formatterFor(dateFormat_);
    if (!formatter) return {};
    // ICU counts in milliseconds and rounds every field down from them; rounding down to the
    // millisecond first keeps an instant just before a whole second (also before 1970) from
    // naming the next one.
    auto ms = std::chrono::floor<std::chrono::milliseconds>(date.instant()).time_since_epoch();
    UDate millis = static_cast<UDate>(ms.count());
    icu::UnicodeString text;
    formatter->format(millis, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::optional<NSDate> NSDateFormatter::dateFromString(const std::string& text) const {
    icu::SimpleDateFormat* formatter = threadFormatters().formatterFor(dateFormat_);
    if (!formatter) return std::nullopt;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    UDate millis = formatter->parse(unicode, position);
    if (position.getErrorIndex() != -1 || position.getIndex() != unicode.length())
        return std::nullopt;
    if (!(millis >= earliestMillis && millis <= latestMillis)) return std::nullopt;
    return NSDate(NSDate::Clock::time_point(std::chrono::duration_cast<NSDate::Clock::duration>(
        Milliseconds(static_cast<std::int64_t>(millis)))));
}
