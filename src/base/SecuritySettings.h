#pragma once
#include <QString>

// The secrets of a deployment: the two keys that unscramble the stored login of
// "database.ini" and the constants of the row checksum. They live in "security.ini"
// beside the program (section "SECURITY"), readable by its owner only, written by the
// administration command; nothing in the program prints or logs them.
struct SecuritySettings
{
    QString userKey;     // 11 characters
    QString passwordKey; // 11 characters
    QString checkSumPrefix;    // 7 characters
    QString checkSumSeparator; // 3 characters
    int checkSumOffset = 0;     // k
    int checkSumMultiplier = 0; // m
    int checkSumModulus = 0;    // M
    // The largest modulus: its totals still have at most 8 digits.
    static constexpr int maxCheckSumModulus = 100'000'000;

    static QString fileName() { return QStringLiteral("security.ini"); }
    // The file beside the running program.
    static QString defaultPath();

    // Reads the file; answers an empty text on success, else the reason it cannot be used.
    QString load(const QString &path);
    bool save(const QString &path) const;
    // What is wrong with the values (empty when they can be used).
    QString validate() const;
    // Fresh random keys and prefix with the standard constants.
    static SecuritySettings generate();

    // The settings the running program uses.
    static const SecuritySettings &current();
    static void setCurrent(const SecuritySettings &settings);
    static bool hasCurrent();
};
