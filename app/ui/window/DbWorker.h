// The thread that talks to the index for the windows: searches, file facts,
// path lists. The window thread never waits on the database; it posts a
// job here and the job posts its result back to the window thread.
#pragma once

#include <QObject>
#include <QThread>
#include <functional>

class CDbWorker {
 public:
  CDbWorker();
  ~CDbWorker();  // finishes the job that runs, drops the rest, joins
  CDbWorker(const CDbWorker&) = delete;
  CDbWorker& operator=(const CDbWorker&) = delete;

  // Runs `job` on the worker thread after the jobs posted before it.
  void Post(std::function<void()> job);
  // Runs `job` on the thread of `receiver` (the window thread), unless the
  // receiver is gone by then.
  static void Reply(QObject* receiver, std::function<void()> job);
  // Waits until every job posted so far has run (tests, shutdown).
  void Drain();

 private:
  QThread thread_;
  QObject* target_ = nullptr;  // lives on thread_
};
