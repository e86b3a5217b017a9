#ifndef TOLVEX_DISPATCH_IN_FRONT_H
#define TOLVEX_DISPATCH_IN_FRONT_H

#include <functional>

#include <FL/Fl.H>

// Puts an event dispatch in front of the toolkit's while the object lives;
// the dispatch hands every event on through passOn, or keeps it. Objects
// that live at the same time are links of one chain, the newest in front:
// each hands on to the link made before it that still lives, the oldest to
// the dispatch that was in place before the first, and each takes only its
// own link away, whatever the order in which they go.
class DispatchInFront {
public:
    using Dispatch = std::function<int(int event, Fl_Window *window)>;

    explicit DispatchInFront(Dispatch dispatch);
    ~DispatchInFront();
    DispatchInFront(const DispatchInFront &) = delete;
    DispatchInFront &operator=(const DispatchInFront &) = delete;

    // The link behind this one, or the dispatch in place before the chain.
    int passOn(int event, Fl_Window *window) const;

private:
    static int dispatchToTheFront(int event, Fl_Window *window);

    Dispatch dispatch;
    DispatchInFront *behind;
    DispatchInFront *inFront = nullptr;
};

#endif
