// The database thread of the windows.
#include "ui/window/DbWorker.h"

#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>

// target_ is a plain QObject moved onto the worker thread, so queued calls to it run there. It is
// deleted on that thread when the thread finishes.
CDbWorker::CDbWorker() {
  thread_.setObjectName("lookwise-db");
  target_ = new QObject;
  target_->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, target_, &QObject::deleteLater);
  thread_.start();
}

CDbWorker::~CDbWorker() {
  thread_.quit();
  thread_.wait();
}

// Queued calls to one object run one at a time, in posting order.
void CDbWorker::Post(std::function<void()> job) {
  QMetaObject::invokeMethod(target_, [job = std::move(job)] { job(); }, Qt::QueuedConnection);
}

void CDbWorker::Reply(QObject* receiver, std::function<void()> job) {
  QPointer<QObject> guard(receiver);
  QMetaObject::invokeMethod(
      receiver,
      [guard, job = std::move(job)] {
        if (guard) job();
      },
      Qt::QueuedConnection);
}

void CDbWorker::Drain() {
  QSemaphore done;
  // Because jobs run in order, acquire returns only after every earlier job has run.
  Post([&done] { done.release(); });
  done.acquire();
}
