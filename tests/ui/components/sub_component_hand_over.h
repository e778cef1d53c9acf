// Watches the kernel's hand-over of changes to the private sub-components
// for the object's life: each one is noted with its owner, its attribute
// and the owner's wide text attribute chosen at that moment; a refusing
// log answers -1 instead of walking the sub-components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_sub_components.h"

class HandOverLog {
public:
    enum Answer { Pass, Refuse };
    struct Seen {
        db_handle owner;
        int32_t attribute;
        std::u16string watched; // the watched attribute of the owner then
    };

    explicit HandOverLog(Answer answer, int32_t watched = 0)
    {
        state() = {answer, watched, {}};
        install(noted);
    }
    ~HandOverLog() { install(nullptr); }
    HandOverLog(const HandOverLog&) = delete;
    HandOverLog& operator=(const HandOverLog&) = delete;

    // The hand-overs of attribute from owner, in order.
    [[nodiscard]] std::vector<Seen> of(db_handle owner, int32_t attribute) const
    {
        std::vector<Seen> found;
        for (const Seen& seen : state().seen)
            if (seen.owner == owner && seen.attribute == attribute)
                found.push_back(seen);
        return found;
    }

private:
    struct State {
        Answer answer = Pass;
        int32_t watched = 0;
        std::vector<Seen> seen;
    };
    static State& state()
    {
        static State s_state;
        return s_state;
    }
    static int noted(db_handle component, int32_t attribute, const void* value, int32_t count)
    {
        State& now = state();
        const char16_t* text = now.watched != 0 ? comp::wide_text_or_null(component, now.watched) : nullptr;
        now.seen.push_back({component, attribute, text != nullptr ? text : u""});
        if (now.answer == Refuse)
            return -1;
        return krn_modify_sub_component(component, attribute, value, count);
    }
    // The kernel's own table with the hand-over replaced (null: the
    // kernel's again).
    static void install(KrnClassModifyFn* hand_over)
    {
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        _ui_krn_fill_queries(&queries);
        if (hand_over != nullptr)
            queries.modify_sub_component = hand_over;
        _ui_krn_set_queries(&queries);
    }
};
