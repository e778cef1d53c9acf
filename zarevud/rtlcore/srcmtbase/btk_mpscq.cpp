// This module implements the intrusive queue with a stub node: a producer
// swaps its node into the tail with one exchange and then links the old
// tail to it; the consumer walks from the head and puts the stub back
// before it takes the last node, so the list is never empty under it.
#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"

#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcmtbase/btk_threadid.h"

namespace {

btkMPSCNode* load_next(btkMPSCNode* node)
{
    return static_cast<btkMPSCNode*>(btk_load_ptr_acquire(reinterpret_cast<void* const*>(&node->next)));
}

// The release store is what hands the node's contents to the consumer.
void publish_next(btkMPSCNode* node, btkMPSCNode* next)
{
    btk_store_ptr_release(reinterpret_cast<void**>(&node->next), next);
}

btkMPSCNode* exchange_tail(btkMPSCNode** tail, btkMPSCNode* node)
{
    return static_cast<btkMPSCNode*>(btk_atomic_xchg_ptr(reinterpret_cast<void**>(tail), node));
}

} // namespace

btkMPSCQueueBase::btkMPSCQueueBase()
{
    stub.next = nullptr;
    head = &stub;
    tail = &stub;
}

int32_t btkMPSCQueueBase::OnWake(btkMPSCNode*)
{
    return -1;
}

void btkMPSCQueueBase::Notify(int32_t)
{
}

void btkMPSCQueueBase::OnStubRequeue()
{
}

bool btkMPSCQueueBase::OnEmpty()
{
    return true;
}

int32_t btkMPSCQueueBase::OnFirstPush(btkMPSCNode* node, bool*)
{
    return OnWake(node);
}

void btkMPSCQueueBase::OnStubSkipped()
{
}

int32_t btkMPSCQueueBase::link_after_tail(btkMPSCNode* first, btkMPSCNode* last)
{
    if (first == &stub)
        OnStubRequeue();
    publish_next(last, nullptr);
    btkMPSCNode* prev = exchange_tail(&tail, last);
    int32_t result = -1;
    bool notify = false;
    if (prev == &stub && first != &stub)
        result = OnFirstPush(first, &notify);
    // Until this store the list is cut behind prev; the consumer waits it out.
    publish_next(prev, first);
    if (notify)
        Notify(result);
    return result;
}

int32_t btkMPSCQueueBase::Push(btkMPSCNode* node)
{
    return link_after_tail(node, node);
}

int32_t btkMPSCQueueBase::PushChain(btkMPSCNode* first, btkMPSCNode* last)
{
    return link_after_tail(first, last);
}

bool btkMPSCQueueBase::Pop(btkMPSCNode** out)
{
    for (;;) {
        btkMPSCNode* h = head;
        btkMPSCNode* n = load_next(h);
        if (h == &stub) {
            if (!n) {
                if (OnEmpty())
                    return false;
                btk_yield();
                continue;
            }
            OnStubSkipped();
            head = n;
            h = n;
            n = load_next(n);
        }
        if (n) {
            head = n;
            *out = h;
            return true;
        }
        if (h != btk_load_ptr_acquire(reinterpret_cast<void* const*>(&tail)))
            continue; // a producer has swapped the tail but not linked yet
        // h is the last node: put the stub behind it so h can be taken.
        OnStubRequeue();
        publish_next(&stub, nullptr);
        btkMPSCNode* prev = exchange_tail(&tail, &stub);
        publish_next(prev, &stub);
        n = load_next(h);
        if (n) {
            head = n;
            *out = h;
            return true;
        }
        btk_yield(); // another producer got in between
    }
}

btkMPSCQueueImpl::btkMPSCQueueImpl() : activity(1), active(0), released(0)
{
}

void btkMPSCQueueImpl::OnStubRequeue()
{
    btk_atomic_inc32(&activity);
}

bool btkMPSCQueueImpl::OnEmpty()
{
    if (released == 1)
        return false;
    if (active == 0)
        return true;
    active = 0;
    OnDeactivate();
    if (btk_atomic_dec32(&activity) == 0) {
        released = 1;
        Notify(-1);
        return false;
    }
    OnStillBusy();
    return true;
}

int32_t btkMPSCQueueImpl::OnFirstPush(btkMPSCNode* node, bool* notify)
{
    if (btk_atomic_dec32(&activity) != 0)
        return -1;
    *notify = true;
    return OnWake(node);
}

void btkMPSCQueueImpl::OnStubSkipped()
{
    if (active != 0)
        return;
    active = 1;
    released = 0;
    OnActivate();
    if (btk_atomic_inc32(&activity) == 2)
        Notify(-1);
}

void btkMPSCQueueImpl::OnActivate()
{
}

void btkMPSCQueueImpl::OnDeactivate()
{
}

void btkMPSCQueueImpl::OnStillBusy()
{
}
