/*
 * Keeps the living DispatchInFront objects as a doubly linked chain headed by front: the first
 * link installs dispatchToTheFront as the toolkit's dispatch, each event goes to the newest link,
 * and passOn steps one link back.
 */
#include "DispatchInFront.h"

#include <utility>

namespace {

// The newest link, and the dispatch that was in place before the first.
DispatchInFront *front = nullptr;
Fl_Event_Dispatch beforeTheChain = nullptr;

}

DispatchInFront::DispatchInFront(Dispatch dispatch) : dispatch(std::move(dispatch)), behind(front)
{
    if (front == nullptr) {
        beforeTheChain = Fl::event_dispatch();
        Fl::event_dispatch(dispatchToTheFront);
    } else {
        front->inFront = this;
    }
    front = this;
}

DispatchInFront::~DispatchInFront()
{
    // Unlinking a middle link leaves front alone; only the newest link moves front back, and once
    // the chain is empty the earlier dispatch is restored.
    if (inFront != nullptr)
        inFront->behind = behind;
    else
        front = behind;
    if (behind != nullptr)
        behind->inFront = inFront;
    if (front == nullptr)
        Fl::event_dispatch(beforeTheChain);
}

int DispatchInFront::dispatchToTheFront(int event, Fl_Window *window)
{
    return front->dispatch(event, window);
}

int DispatchInFront::passOn(int event, Fl_Window *window) const
{
    if (behind != nullptr)
        return behind->dispatch(event, window);
    return beforeTheChain != nullptr ? beforeTheChain(event, window) : Fl::handle_(event, window);
}
