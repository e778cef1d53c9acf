// The lock-free multi-producer single-consumer queue: any number of threads
// push, one thread at a time pops. Intrusive: the queue never allocates; a
// node is any record whose first word is the link to the next node, and it
// belongs to the queue from its push until its pop. btkMPSCQueueImpl adds
// the activity protocol of the notification and job queues, which derive
// from it and fill in the hooks.
#pragma once

#include <cstdint>

struct btkMPSCNode {
    btkMPSCNode* next; // null at the end
};

class btkMPSCQueueBase {
public:
    btkMPSCQueueBase();
    // Leaves nodes still queued alone.
    virtual ~btkMPSCQueueBase() = default;

    btkMPSCQueueBase(const btkMPSCQueueBase&) = delete;
    btkMPSCQueueBase& operator=(const btkMPSCQueueBase&) = delete;

    // Hooks, in slot order, with their defaults.
    virtual int32_t OnWake(btkMPSCNode* node);                   // -1
    virtual void Notify(int32_t result);                         // nothing
    virtual void OnStubRequeue();                                // nothing
    virtual bool OnEmpty();                                      // true: stop waiting
    virtual int32_t OnFirstPush(btkMPSCNode* node, bool* notify); // OnWake(node)
    virtual void OnStubSkipped();                                // nothing

    // Any thread. Returns OnFirstPush's result when the queue was empty
    // before, else -1; Notify runs after the node is linked when
    // OnFirstPush asked for it.
    int32_t Push(btkMPSCNode* node);
    // Pushes first..last, already linked, as one step; they stay together.
    int32_t PushChain(btkMPSCNode* first, btkMPSCNode* last);
    // Consumer thread only. True with the oldest node in *out; false when
    // the queue is empty and OnEmpty says to stop.
    bool Pop(btkMPSCNode** out);

protected:
    btkMPSCNode* head; // the node the consumer reads next (consumer only)
    btkMPSCNode stub;  // the queue's own dummy node
    btkMPSCNode* tail; // the last node pushed (atomic exchange only)

private:
    int32_t link_after_tail(btkMPSCNode* first, btkMPSCNode* last);
};

class btkMPSCQueueImpl : public btkMPSCQueueBase {
public:
    btkMPSCQueueImpl();

    void OnStubRequeue() override;
    bool OnEmpty() override;
    int32_t OnFirstPush(btkMPSCNode* node, bool* notify) override;
    void OnStubSkipped() override;

    // Appended hooks; nothing by default.
    virtual void OnActivate();
    virtual void OnDeactivate();
    virtual void OnStillBusy();

protected:
    int32_t activity; // 1 at start; atomic increments and decrements only
    uint8_t active;   // consumer side only
    uint8_t released; // consumer side only
};
