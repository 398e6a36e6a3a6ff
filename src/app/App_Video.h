#pragma once
// What the video engine answers to the layers below it, as far as it is
// built: the loop and playlist players by address (triggers from the
// instance link, the base time its server sends), their speed (the main
// window's speed actions), the web server's "LivePlayers" channel text and
// the instance-link server's relay rule for live-stream messages.
// The thumbnail cache, its settings, its rebuild from the settings page and
// its worker's status come from the video-thumbnail worker.
void InstallVideoServices();

// The video-thumbnail worker ("ZEL VideoGraphicDataManager"): made with the
// media manager, beside the waveform worker, and freed before it.
void CreateVideoThumbnailWorker();
void FreeVideoThumbnailWorker();

// The video engine.
void RegisterVideo();
