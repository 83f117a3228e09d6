#pragma once
// kalimbre-cli add, and the definitions a script names (GENRE and its
// fields) that it shares with render --def.

#include "definitions/kinds.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace cli {

// A definition as a script gives it: a kind by its name and the texts of
// its fields, as the definition dialog takes them.
struct NamedDefinition {
    kal::KindName kind;
    QStringList fields;
};

// The kind of a name; nothing, after the message, for an unknown one.
std::optional<kal::KindName> readKind(const QString& name);
// "GENRE:CHAMP1[:CHAMP2[:CHAMP3]]" (render --def); nothing after the message.
std::optional<NamedDefinition> readDef(const QString& text);

// Whether the definitions are written in space: in the plane when asked
// (--plane) or when a name stands for the plane only, in space otherwise.
// Nothing, after the message, when the names or --plane disagree.
std::optional<bool> modeOf(const std::vector<NamedDefinition>& defs, bool planeAsked);

// A record to be written: its kind and its text.
struct NewRecord {
    std::int16_t code;
    QString text;
};

// The record d's fields compose, with the checks and refusals of its
// dialog: a wrong formula is refused unless force (then told as a
// warning), the wrong fields of an object are told and stored as typed.
// notStored ends the message of a refusal. Nothing after the message.
std::optional<NewRecord> checkedRecord(const NamedDefinition& d, bool inSpace, bool force,
                                       const QString& notStored);

// Appends the records to the list at path (created when missing); their
// numbers go to numbers. False after the message.
bool appendRecords(const QString& path, const std::vector<NewRecord>& records,
                   std::vector<std::int32_t>* numbers);

int cmdAdd(const QStringList& args);

} // namespace cli
