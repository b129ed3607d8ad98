// Task tree: pass order, own and children stop bits, the draw mode bit, self-kill, deferred
// deletion with refusals, tasks made during a pass, unlinking, searches and failed links.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kaldo/kd_error.h"
#include "tl/tl_task.h"

namespace {

using Log = std::vector<std::string>;

// A task that logs each handler call as "name.Handler" and acts on cues given per handler:
// "kill", "stopdraw", "showdraw" (logs its draw-stop bit), "child:x", "sibling:x" (a new task
// under its parent), "sleepchild", "stopprechild".
class RecTask : public TlTask {
 public:
  RecTask(TlTaskSystem* system, std::string name, Log* log, std::map<std::string, RecTask*>* names)
      : TlTask(system), name_(std::move(name)), log_(log), names_(names) {
    (*names_)[name_] = this;
  }
  RecTask(TlTask* parent, std::string name, Log* log, std::map<std::string, RecTask*>* names)
      : TlTask(parent), name_(std::move(name)), log_(log), names_(names) {
    (*names_)[name_] = this;
  }
  // The name leaves the map here, so a test can tell a deleted task by its missing entry. The log
  // and the map are borrowed from the fixture and must still exist when the task goes.
  ~RecTask() override {
    Note("Delete");
    names_->erase(name_);
  }

  void Pre() override { Run("Pre"); }
  void PreOut() override { Run("PreOut"); }
  void Main() override { Run("Main"); }
  void MainOut() override { Run("MainOut"); }
  void Draw() override { Run("Draw"); }
  void DrawOut() override { Run("DrawOut"); }
  void Post() override { Run("Post"); }
  void PostOut() override { Run("PostOut"); }
  // Returns 0 to refuse and 1 to agree, using up one refusal per question. After Refuse(1) the
  // first CleanUp is turned down and the second is accepted.
  int QueryDestroy() override {
    Note("Query");
    if (refusals_ > 0) {
      --refusals_;
      return 0;
    }
    return 1;
  }

  // Cues act once, on the first call of their handler.
  void Cue(const std::string& handler, const std::string& action) { cues_.emplace(handler, action); }
  void Refuse(int times) { refusals_ = times; }

 private:
  void Note(const std::string& what) { log_->push_back(name_ + "." + what); }
  // Logs the call first, then performs the handler's cues in the order they were given, which a
  // multimap keeps for equal keys. The actions are copied out because erasing the key invalidates
  // the iterators, and the key is erased before acting so that a later pass finds no cue left.
  void Run(const std::string& handler) {
    Note(handler);
    auto range = cues_.equal_range(handler);
    std::vector<std::string> actions;
    for (auto it = range.first; it != range.second; ++it) actions.push_back(it->second);
    cues_.erase(handler);
    for (const std::string& a : actions) Act(a);
  }
  // New tasks are not stored here: they register themselves in names_ and belong to the tree.
  // "sibling:" needs a task that has a parent, since a root-level task's GetParent() is null and a
  // task made with a null parent is linked nowhere.
  void Act(const std::string& a) {
    if (a == "kill") Kill();
    else if (a == "stopdraw") StopDraw();
    else if (a == "sleepchild") SleepChild();
    else if (a == "stopprechild") StopPreChild();
    else if (a == "showdraw") Note(std::string("bit15=") + ((GetCondition() & TL_TASK_STOP_DRAW) ? "1" : "0"));
    else if (a.rfind("child:", 0) == 0) new RecTask(static_cast<TlTask*>(this), a.substr(6), log_, names_);
    else if (a.rfind("sibling:", 0) == 0) new RecTask(GetParent(), a.substr(8), log_, names_);
    else ADD_FAILURE() << "unknown cue " << a;
  }

  std::string name_;
  Log* log_;
  std::map<std::string, RecTask*>* names_;
  // A multimap, so one handler can carry several actions, as Draw does with "showdraw" and
  // "stopdraw".
  std::multimap<std::string, std::string> cues_;
  int refusals_ = 0;
};

// Public: the rows of the scripted table build and probe through it.
class TaskTree : public testing::Test {
 public:
  // Tasks still in the tree log "Delete" and erase their names while the system is deleted. That
  // works because log and names are members, destroyed after this body has run.
  ~TaskTree() override { delete system; }

  // The tree owns the new task. The returned pointer is good until a CleanUp or the end of the
  // system deletes it.
  RecTask* Root(const std::string& name) { return new RecTask(system, name, &log, &names); }
  RecTask* Child(const std::string& parent, const std::string& name) {
    return new RecTask(static_cast<TlTask*>(names.at(parent)), name, &log, &names);
  }
  RecTask* At(const std::string& name) { return names.at(name); }
  u32 Id(const std::string& name) { return ids.at(name); }
  // Copies the ids while the tasks exist, because a deleted task drops out of names and its id
  // could no longer be read from it. Id() answers from this copy, so KeepIds must run before it.
  void KeepIds() {
    for (auto& [n, t] : names) ids[n] = t->GetId();
  }

  // Runs passes by letter: P Pre, M Main, D Draw, O Post, C CleanUp, ? the row's probe.
  void Run(const std::string& passes, const std::function<void()>& probe) {
    for (char c : passes) {
      switch (c) {
        case 'P': system->ExecPre(); break;
        case 'M': system->ExecMain(); break;
        case 'D': system->ExecDraw(); break;
        case 'O': system->ExecPost(); break;
        case 'C': system->ExecCleanUp(); break;
        case '?': probe(); break;
        default: ADD_FAILURE() << "unknown pass " << c;
      }
    }
  }

  // The tree as "A[a1 a2] B", killed tasks marked with '*'; checks every link on the way.
  std::string Shape() {
    // Walks forward through the root list while checking the backward and parent links, so one
    // call verifies both directions. An empty tree gives an empty string and must have a null last
    // root, as prev then never moves.
    std::string out;
    TlTask* prev = nullptr;
    for (TlTask* t = system->GetRoot(); t; prev = t, t = t->GetNext()) {
      EXPECT_EQ(t->GetPrev(), prev);
      EXPECT_EQ(t->GetParent(), nullptr);
      if (!out.empty()) out += " ";
      out += Subtree(t);
    }
    EXPECT_EQ(system->GetLastRoot(), prev);  // the tail where the next root task goes
    return out;
  }
  std::string Subtree(TlTask* t) {
    std::string out = Name(t);
    if (t->GetCondition() & TL_TASK_KILLED) out += "*";
    // With no first child there must be no last child either; a stale tail would receive the next
    // new child.
    if (!t->GetChild()) {
      EXPECT_EQ(t->GetLastChild(), nullptr);
      return out;
    }
    out += "[";
    TlTask* prev = t;  // a first child's previous task is its parent
    for (TlTask* c = t->GetChild(); c; prev = c, c = c->GetNext()) {
      EXPECT_EQ(c->GetPrev(), prev);
      EXPECT_EQ(c->GetParent(), t);
      EXPECT_EQ(c->GetSystem(), system);
      // For the first child prev is still the parent, so no space follows the bracket: A with a1
      // and a2 reads "A[a1 a2]".
      if (prev != t) out += " ";
      out += Subtree(c);
    }
    EXPECT_EQ(t->GetLastChild(), prev);
    return out + "]";
  }
  // Compares addresses without reading through the pointer, so a task that is no longer registered
  // gives "?".
  std::string Name(const TlTask* t) {
    for (auto& [n, task] : names) {
      if (task == t) return n;
    }
    return "?";
  }
  std::string Found(const TlTask* t) { return t ? Name(t) : "0"; }

  TlTaskSystem* system = new TlTaskSystem;
  Log log;
  std::map<std::string, RecTask*> names;
  std::map<std::string, u32> ids;
};

// One scripted row: build makes the tree, passes drives it, and expected is the whole log, probe
// lines included. The shape is taken after the last pass. A row may leave probe null as long as
// its passes hold no '?'.
struct TreeCase {
  const char* what;
  std::function<void(TaskTree&)> build;
  const char* passes;
  std::function<void(TaskTree&)> probe;  // logs what it finds
  Log expected;
  const char* shape;
};

TEST_F(TaskTree, ScriptedTreesThroughThePasses) {
  const TreeCase cases[] = {
      {"siblings in creation order, each before its children, the parent's Out after the last subtree",
       [](TaskTree& f) {
         f.Root("P");
         f.Child("P", "A");
         f.Child("A", "a1");
         f.Child("P", "B");
         f.Child("P", "C");
         f.Child("C", "c1");
       },
       "P", nullptr,
       {"P.Pre", "A.Pre", "a1.Pre", "a1.PreOut", "A.PreOut", "B.Pre", "B.PreOut", "C.Pre", "c1.Pre", "c1.PreOut",
        "C.PreOut", "P.PreOut"},
       "P[A[a1] B C[c1]]"},
      {"root-level tasks in creation order through all four handler passes",
       [](TaskTree& f) {
         f.Root("A");
         f.Root("B");
       },
       "PMDO", nullptr,
       {"A.Pre", "A.PreOut", "B.Pre", "B.PreOut", "A.Main", "A.MainOut", "B.Main", "B.MainOut", "A.Draw",
        "A.DrawOut", "B.Draw", "B.DrawOut", "A.Post", "A.PostOut", "B.Post", "B.PostOut"},
       "A B"},
      {"self-kill in Main: no MainOut, no children's Main, no Draw or Post, deleted by that CleanUp",
       [](TaskTree& f) {
         f.Root("P");
         // A kills itself inside its own Main, so the walk neither enters a1 nor calls A.MainOut.
         // The counter reads 3 after that pass: P, A and B, without a1.
         f.Child("P", "A")->Cue("Main", "kill");
         f.Child("A", "a1");
         f.Child("P", "B");
       },
       "M?DO?C?",
       [](TaskTree& f) { f.log.push_back("visits=" + std::to_string(f.system->GetTaskCounter())); },
       {"P.Main", "A.Main", "B.Main", "B.MainOut", "P.MainOut", "visits=3", "P.Draw", "B.Draw", "B.DrawOut",
        "P.DrawOut", "P.Post", "B.Post", "B.PostOut", "P.PostOut", "visits=3", "A.Query", "a1.Query", "A.Delete",
        "a1.Delete", "visits=3"},
       "P[B]"},
      {"a grandchild refusing deletion keeps its killed grandparent until it agrees",
       [](TaskTree& f) {
         f.Root("P");
         f.Child("P", "A")->Cue("Main", "kill");
         f.Child("A", "a1");
         // The single refusal makes the first CleanUp keep A, a1 and g1 together, although A and
         // a1 had agreed. The probe then shows Search passing over the killed A yet still finding
         // g1 below it, while CheckExist finds A itself. The second CleanUp asks all three again
         // before deleting any.
         f.Child("a1", "g1")->Refuse(1);
         f.Child("P", "B");
         f.KeepIds();
       },
       "MC?MC",
       [](TaskTree& f) {
         f.log.push_back("search=" + f.Found(f.At("P")->Search(f.Id("A"), nullptr)));
         f.log.push_back("exist=" + f.Found(f.At("P")->CheckExist(f.Id("A"), nullptr)));
         f.log.push_back("search-g1=" + f.Found(f.At("P")->Search(f.Id("g1"), nullptr)));
         f.log.push_back("shape=" + f.Shape());
       },
       {"P.Main", "A.Main", "B.Main", "B.MainOut", "P.MainOut", "A.Query", "a1.Query", "g1.Query", "search=0",
        "exist=A", "search-g1=g1", "shape=P[A*[a1[g1]] B]", "P.Main", "B.Main", "B.MainOut", "P.MainOut", "A.Query",
        "a1.Query", "g1.Query", "A.Delete", "a1.Delete", "g1.Delete"},
       "P[B]"},
      {"StopDraw inside Draw is undone when Draw returns, and the task reads its bit as set",
       [](TaskTree& f) {
         RecTask* a = f.Root("A");
         // Queued before "stopdraw", so it runs first: the 1 it logs was there before this task
         // called StopDraw. The second D pass shows A.Draw again, without the bit line because the
         // cues are spent.
         a->Cue("Draw", "showdraw");
         a->Cue("Draw", "stopdraw");
         f.Child("A", "a1");
       },
       "DD",
       nullptr,
       {"A.Draw", "A.bit15=1", "a1.Draw", "a1.DrawOut", "A.DrawOut", "A.Draw", "a1.Draw", "a1.DrawOut",
        "A.DrawOut"},
       "A[a1]"},
      {"StopDraw in Main stops the task's own Draw and DrawOut from that frame on; its children draw",
       [](TaskTree& f) {
         // Unlike a call made inside Draw, this stop lasts: both D passes skip A's handlers while
         // a1 goes on drawing.
         f.Root("A")->Cue("Main", "stopdraw");
         f.Child("A", "a1");
       },
       "MDD",
       nullptr,
       {"A.Main", "a1.Main", "a1.MainOut", "A.MainOut", "a1.Draw", "a1.DrawOut", "a1.Draw", "a1.DrawOut"},
       "A[a1]"},
      {"a child made in Pre gets its own Pre in the same pass; so does a sibling made meanwhile",
       [](TaskTree& f) {
         f.Root("P");
         f.Child("P", "A")->Cue("Pre", "child:x");
         // Made while A is being left, y joins the end of P's children and is therefore still
         // ahead of the walk.
         f.At("A")->Cue("PreOut", "sibling:y");
       },
       "P",
       nullptr,
       {"P.Pre", "A.Pre", "x.Pre", "x.PreOut", "A.PreOut", "y.Pre", "y.PreOut", "P.PreOut"},
       "P[A[x] y]"},
      {"deleting a first child makes the second the first, its previous task the parent",
       [](TaskTree& f) {
         f.Root("P");
         f.Child("P", "A")->Cue("Main", "kill");
         f.Child("P", "B");
         f.Child("P", "C");
       },
       "MC?",
       [](TaskTree& f) {
         f.log.push_back("first=" + f.Found(f.At("P")->GetChild()));
         f.log.push_back("prev=" + f.Found(f.At("B")->GetPrev()));
       },
       {"P.Main", "A.Main", "B.Main", "B.MainOut", "C.Main", "C.MainOut", "P.MainOut", "A.Query", "A.Delete",
        "first=B", "prev=P"},
       "P[B C]"},
      {"deleting the first and the last root-level task relinks the root list",
       [](TaskTree& f) {
         // A task killed in Post gets no PostOut, and the CleanUp that follows removes both ends
         // of the root list, leaving B as first and last.
         f.Root("A")->Cue("Post", "kill");
         f.Root("B");
         f.Root("C")->Cue("Post", "kill");
       },
       "OC?",
       [](TaskTree& f) { f.log.push_back("root=" + f.Found(f.system->GetRoot())); },
       {"A.Post", "B.Post", "B.PostOut", "C.Post", "A.Query", "A.Delete", "C.Query", "C.Delete", "root=B"},
       "B"},
      {"after the last child, an only child and the last root-level task go, new tasks follow those left",
       [](TaskTree& f) {
         f.Root("P");
         f.Child("P", "A");
         f.Child("P", "B")->Cue("Main", "kill");
         f.Root("S");
         f.Child("S", "s1")->Cue("Main", "kill");
         f.Root("Q")->Cue("Main", "kill");
       },
       "MC?",
       [](TaskTree& f) {
         // This probe changes the tree instead of logging. Each new task must attach to a tail
         // that has moved back: P's from B to A, S's from s1 to none, the root list's from Q to S.
         // The final shape shows whether it did.
         f.Child("P", "C");
         f.Child("S", "s2");
         f.Root("R");
       },
       {"P.Main", "A.Main", "A.MainOut", "B.Main", "P.MainOut", "S.Main", "s1.Main", "S.MainOut", "Q.Main", "B.Query",
        "B.Delete", "s1.Query", "s1.Delete", "Q.Query", "Q.Delete"},
       "P[A C] S[s2] R"},
      {"Search from a start task looks only at its subtree; from 0 at the whole tree",
       [](TaskTree& f) {
         f.Root("A");
         f.Child("A", "a1");
         f.Root("B");
         f.Child("B", "b1");
         f.KeepIds();
       },
       "?",
       [](TaskTree& f) {
         TlTask* a = f.At("A");
         f.log.push_back("b1-from-A=" + f.Found(a->Search(f.Id("b1"), a)));
         f.log.push_back("B-from-A=" + f.Found(a->Search(f.Id("B"), a)));
         f.log.push_back("a1-from-A=" + f.Found(a->Search(f.Id("a1"), a)));
         f.log.push_back("b1-from-0=" + f.Found(a->Search(f.Id("b1"), nullptr)));
         f.log.push_back("b1-exist-from-A=" + f.Found(a->CheckExist(f.Id("b1"), a)));
         // The four tasks have ids 1 to 4, so 99 matches none of them.
         f.log.push_back("none=" + f.Found(a->Search(99, nullptr)));
       },
       {"b1-from-A=0", "B-from-A=0", "a1-from-A=a1", "b1-from-0=b1", "b1-exist-from-A=0", "none=0"},
       "A[a1] B[b1]"},
      {"children stop bits: SleepChild stops every children's pass, StopPreChild only Pre",
       [](TaskTree& f) {
         // The bits already count in the pass that sets them: neither a1 nor b1 gets its Pre,
         // though their parents still get PreOut. From Main on, b1 runs and a1 stays asleep.
         f.Root("A")->Cue("Pre", "sleepchild");
         f.Child("A", "a1");
         f.Root("B")->Cue("Pre", "stopprechild");
         f.Child("B", "b1");
       },
       "PMDO",
       nullptr,
       {"A.Pre", "A.PreOut", "B.Pre", "B.PreOut", "A.Main", "A.MainOut", "B.Main", "b1.Main", "b1.MainOut",
        "B.MainOut", "A.Draw", "A.DrawOut", "B.Draw", "b1.Draw", "b1.DrawOut", "B.DrawOut", "A.Post", "A.PostOut",
        "B.Post", "b1.Post", "b1.PostOut", "B.PostOut"},
       "A[a1] B[b1]"},
      {"an emptied tree: passes call nothing and leave status and counter as they were",
       [](TaskTree& f) { f.Root("A")->Cue("Main", "kill"); },
       "MC?PMDOC?",
       [](TaskTree& f) {
         // Logged once after the tree is emptied and again after five more passes. Both lines must
         // match, with the 1 left over from A's visit in Main.
         f.log.push_back("visits=" + std::to_string(f.system->GetTaskCounter()) +
                         " status=" + std::to_string(f.system->GetSystemStatus()));
       },
       {"A.Main", "A.Query", "A.Delete", "visits=1 status=0", "visits=1 status=0"},
       ""},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Tasks left by the previous row log "Delete" and unregister here, so the log is cleared after
    // this and not before, or those lines would open the next row's log.
    delete system;
    system = new TlTaskSystem;
    log.clear();
    ids.clear();
    c.build(*this);
    // The lambda calls the row's probe only when a '?' is reached, so an empty probe is never
    // invoked in rows without one.
    Run(c.passes, [&] { c.probe(*this); });
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(Shape(), c.shape);
    EXPECT_EQ(system->GetSystemStatus(), TlTaskSystem::STATUS_Over);
  }
}

TEST_F(TaskTree, IdsCountFromOneAcrossRootsAndChildren) {
  RecTask* a = Root("A");
  RecTask* a1 = Child("A", "a1");
  RecTask* b = Root("B");
  EXPECT_EQ(a->GetId(), 1u);
  EXPECT_EQ(a1->GetId(), 2u);
  EXPECT_EQ(b->GetId(), 3u);
  EXPECT_EQ(system->GetLastId(), 3u);
  EXPECT_EQ(a->GetTag(), KdTag("TASK"));
  EXPECT_EQ(a->GetCondition(), 0u);
  // Ids are never reused once a task is gone.
  b->Kill();
  system->ExecCleanUp();
  // C gets 4 although B, the holder of 3, has been deleted and only two tasks remain.
  EXPECT_EQ(Root("C")->GetId(), 4u);
}

TEST_F(TaskTree, ConditionSettersSetAndClearTheirBits) {
  struct Case {
    const char* what;
    void (TlTask::*set)();
    void (TlTask::*reset)();
    u32 bits;
  };
  // SleepChild's 0x00F00000 covers the three single children's stops plus 0x00100000, and
  // AwakeChild clears the four together. A null reset marks a row where just the setting is
  // checked.
  const Case cases[] = {
      {"StopPreChild", &TlTask::StopPreChild, &TlTask::ResumePreChild, 0x00800000u},
      {"StopMainChild", &TlTask::StopMainChild, &TlTask::ResumeMainChild, 0x00400000u},
      {"StopDrawChild", &TlTask::StopDrawChild, &TlTask::AwakeChild, 0x00200000u},
      {"SleepChild", &TlTask::SleepChild, &TlTask::AwakeChild, 0x00F00000u},
      {"StopDraw", &TlTask::StopDraw, nullptr, 0x00008000u},
      {"Kill", &TlTask::Kill, nullptr, 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives on the stack but is linked into the system as a root task. Its destructor has to
    // unlink it at the end of each round, since the fixture later deletes whatever the system
    // still holds.
    RecTask t(system, c.what, &log, &names);
    (t.*c.set)();
    EXPECT_EQ(t.GetCondition(), c.bits);
    if (c.reset) {
      (t.*c.reset)();
      EXPECT_EQ(t.GetCondition(), 0u);
    }
  }
}

TEST_F(TaskTree, DeletingTheSystemDeletesEverySubtreeWithoutAsking) {
  // Five refusals would hold A through several CleanUps, yet the expected log has no Query line:
  // deleting the system does not ask.
  Root("A")->Refuse(5);
  Child("A", "a1");
  Root("B");
  delete system;
  // Keeps the fixture's destructor from deleting the system twice; deleting a null pointer does
  // nothing.
  system = nullptr;
  EXPECT_EQ(log, (Log{"A.Delete", "a1.Delete", "B.Delete"}));
}

// The error output takes a plain function, which cannot capture a local string, so Collect reaches
// the test's string through this pointer. It must be set before any message arrives.
std::string* g_printed = nullptr;
void Collect(const char* text) { *g_printed += text; }

TEST_F(TaskTree, TaskWithoutSystemOrParentIsLinkedNowhereAndRunsNothing) {
  std::string printed;
  g_printed = &printed;
  _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
  _kdErrorSetUserOutput(Collect);
  struct Case {
    const char* what;
    std::function<RecTask*(TaskTree&)> make;
    const char* message;
  };
  const Case cases[] = {
      {"null system", [](TaskTree& f) { return new RecTask(static_cast<TlTaskSystem*>(nullptr), "x", &f.log, &f.names); },
       "task system must not be 0.\n"},
      {"null parent", [](TaskTree& f) { return new RecTask(static_cast<TlTask*>(nullptr), "x", &f.log, &f.names); },
       "task parent must not be 0.\n"},
      {"parent linked nowhere",
       [](TaskTree& f) {
         // The orphan is the would-be parent of x. It exists but has no system, so x fails with
         // the system message and not the parent one. The orphan stays reachable through names for
         // deletion below.
         new RecTask(static_cast<TlTaskSystem*>(nullptr), "orphan", &f.log, &f.names);
         return new RecTask(static_cast<TlTask*>(f.At("orphan")), "x", &f.log, &f.names);
       },
       "task system must not be 0.\n"},
  };
  Root("A");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    printed.clear();
    log.clear();
    RecTask* t = c.make(*this);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    // Holds the four children's stops (0x00F00000) and the task's own draw stop (0x00008000) among
    // others, but not the kill bit 0x80000000.
    EXPECT_EQ(t->GetCondition(), 0x0EF08000u);
    EXPECT_EQ(t->GetId(), 0u);
    EXPECT_EQ(t->GetSystem(), nullptr);
    EXPECT_EQ(t->GetPrev(), nullptr);
    EXPECT_EQ(t->GetNext(), nullptr);
    // The task's own id is 0, yet searching for 0 finds nothing, as it has no system to search in.
    EXPECT_EQ(t->Search(0, nullptr), nullptr);
    // Still 1, from root A: failed tasks use up no id.
    EXPECT_EQ(system->GetLastId(), 1u);
    // No system owns a failed task, so the test deletes it by hand. The orphan of the last row
    // goes after x, which was made with it as parent.
    delete t;
    if (names.count("orphan")) delete At("orphan");
    EXPECT_EQ(Shape(), "A");
    EXPECT_EQ(system->GetRoot()->GetChild(), nullptr);
  }
  // The error system is reset before the pointer is cleared, because Collect writes through
  // g_printed without checking it.
  _kdErrorSystemInit();
  g_printed = nullptr;
}

}  // namespace
