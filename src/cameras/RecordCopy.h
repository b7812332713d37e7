#pragma once
// Copy assignment of a record whose runtime-only field is not copied: every other
// field of other is copied into target, and target keeps its own runtime value.

#include <utility>

template <class Record, class Field>
Record& AssignStoredFields(Record& target, const Record& other, Field Record::*runtimeField) {
    if (&target != &other) {
        Field kept = target.*runtimeField;
        Record copy(other);
        target = std::move(copy);
        target.*runtimeField = std::move(kept);
    }
    return target;
}
